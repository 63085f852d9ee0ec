// Reading an ADIF log split over several threads, which take apart and handle the parts of
// each block of the log as each is free to, with the handled units written in file order.
// While a block's parts are handled, the next block is read and taken apart.
//
// A part after the first starts just after text that looks like <EOR>, which may be data
// of a field: its units are a guess. The real walk through the log, coming from the part
// before, joins it where both have a unit starting at the same byte: from there on the
// guess is the real walk, which depends on nothing before a unit's first byte. Units the
// two do not share are taken apart again on one thread. The units, their lines, errors
// and the output are the same as read by Reader, one at a time, for any split.
#ifndef ORLIX_ADIF_PARALLEL_HPP
#define ORLIX_ADIF_PARALLEL_HPP

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adif/bytes.hpp"
#include "adif/large_unit.hpp"
#include "adif/reader.hpp"
#include "adif/unit.hpp"

namespace adif {
namespace detail {
struct Walk;
}

// What the parallel reader hands units and output to.
class UnitHandler {
  public:
    virtual ~UnitHandler() = default;
    // Called on worker `worker` (0 to threads - 1; 0 is the caller's thread) for each
    // unit, in file order within a part; `ordinal` is the unit's place in the log (0 for
    // the first). Appends what the unit becomes to `out`; false stops the run, this unit
    // having appended nothing. Workers call it at the same time: it must be safe to.
    virtual bool unit(unsigned worker, std::uint64_t ordinal, const Unit& unit,
                      std::string& out) = 0;
    // Called on worker `worker` for the unit it will be given a few units later (each
    // unit once, in the order unit() is called for them): a hint, e.g. to fetch what the
    // unit will need into the processor's cache. `unit` stays as it is until unit() has
    // been called for it.
    virtual void ahead(unsigned worker, std::uint64_t ordinal, const Unit& unit) {
        (void)worker, (void)ordinal, (void)unit;
    }
    // Called on the caller's thread with the output of units, in file order; false stops
    // the run. The output of a block is written while the threads handle the next one, so
    // it may be called while unit() runs on other threads.
    virtual bool write(std::string_view bytes) = 0;
    // Called on the caller's thread once every unit before `ordinal` has been handled
    // and its output given to write(), the units from `ordinal` on not yet given: e.g. to
    // say, in file order, what handling them found. Not called with one thread reading
    // unit by unit, where each unit is written as soon as it is handled.
    virtual void handledBefore(std::uint64_t ordinal) { (void)ordinal; }
    // Called on the caller's thread, in file order among the units, for a unit too large to
    // hold (see ParallelOptions::unitLimit): writes what it becomes through write() itself;
    // false stops the run. The unit as read, unless overridden.
    virtual bool large(std::uint64_t ordinal, LargeUnit& unit);
};

struct ParallelOptions {
    unsigned threads = 2;  // 1 reads and handles each block on the caller's thread
    // The bytes of each part of a block. With one thread, 1 reads with Reader and writes
    // each unit as soon as it is handled; more reads by blocks, so that the handler hears
    // of units well before they come.
    std::size_t partSize = std::size_t{1} << 20;
    // A unit that runs past this many bytes is kept in a temporary file and handed to
    // UnitHandler::large(); 0 refuses one past kMaxUnit bytes as an error instead.
    std::size_t unitLimit = kHeldUnit;
    // true: no thread is started; the caller's thread walks and handles the parts of each
    // block one after another (worker i doing part i), split and joined as by threads. For
    // tests and fuzzing, which read many small logs.
    bool inTurn = false;
    // With one thread and parts of 1 byte, the bytes Reader asks the source for at once.
    std::size_t aloneBlock = kReadBlock;
    // The parts of a block for each thread: a block holds threads * partsPerThread parts.
    // More than one lets a thread that is through with its part take another while a
    // slower one is still at its own.
    unsigned partsPerThread = 1;
};

class ParallelReader {
  public:
    ParallelReader(Source source, ParallelOptions options);
    ~ParallelReader();
    ParallelReader(const ParallelReader&) = delete;
    ParallelReader& operator=(const ParallelReader&) = delete;

    // Reads the log through `handler`; true when all of it was read and written. False
    // on a read error (readFailed()), malformed input (error()) or when the handler
    // stopped the run (stopped()); the output of every unit before is written.
    bool run(UnitHandler& handler);

    bool readFailed() const { return readFailed_; }
    const std::string& error() const { return error_; }
    long errorLine() const { return errorLine_; }
    bool stopped() const { return stopped_; }
    // Why a unit too large to hold could not be kept in a temporary file (or read back);
    // empty when nothing went wrong there.
    const std::string& systemError() const { return systemError_; }

  private:
    struct Part;
    // A block of the log: its bytes (the unit left from the block before, then new
    // bytes) and its parts.
    struct Block {
        Bytes bytes;
        std::size_t size = 0;   // bytes in the block
        std::size_t carry = 0;  // of which left from the block before
        bool ended = false;     // the source had no more after these
        bool readFailed = false;
        std::vector<std::unique_ptr<Part>> parts;
        std::size_t partCount = 0;
    };

    bool runAlone(UnitHandler& handler);
    void readInto(Block& block, std::size_t target);
    void readBlock();
    // Whether the next block can be read while this one is handled: only on threads, and
    // when the real walk stopped in a unit that the usual block holds, with more of the log
    // to come.
    bool canReadAhead() const;
    void readAhead();
    void join();
    bool joinPart(Part& part, bool lastPart, std::size_t& at, detail::Walk& walk);
    long numberUnits();
    void keepRest();
    // Runs the phase's tasks on every thread: reading the next block ahead (when
    // `readNext`), handling the parts of this block (when `handle`), then taking apart the
    // parts of the block read (the next one, or this one when nothing is read ahead). The
    // caller's thread first writes the outputs taken from the block before.
    void runPhase(bool readNext, bool handle);
    void runTasks(unsigned worker);
    // The outputs of the block handled last, taken from its parts to be written while the
    // next block is handled, or before anything else the run writes.
    void takeOutputs();
    bool writeTaken();
    // Writes the outputs of block_'s parts up to the one whose handler stopped the run.
    void writeUpToStop();
    // Returns once `changed` holds, spinning a little, then sleeping on changed_.
    void awaitChange(const std::function<bool()>& changed);
    void work(unsigned worker);
    void walkPart(Block& block, std::size_t part);
    void handlePart(std::size_t part, unsigned worker);
    // Whether the real walk stopped at a unit too large to hold.
    bool startsLarge(const detail::Walk& walk) const;
    // Ends the real walk at the first unit it took that is larger than the limit, `at`
    // then its start; false when it took none.
    bool cutAtLarge(std::size_t& at);
    // Reads the unit at stop_ into a LargeUnit and hands it to the handler; false when
    // the run ends there.
    bool readLarge(UnitHandler& handler);
    bool handleLarge(UnitHandler& handler, std::uint64_t ordinal, LargeUnit& unit);

    Source source_;
    ParallelOptions options_;
    UnitHandler* handler_ = nullptr;

    // The block handled, and the one read ahead while it is: they change places as the
    // reading goes on.
    Block block_, next_;
    std::size_t need_ = 0;  // bytes the unit left over needs at least
    std::size_t stop_ = 0;  // where the real walk stopped in the block
    long line_ = 1;         // the line of the block's first byte
    std::uint64_t ordinal_ = 0;
    bool headerDecided_ = false;
    bool large_ = false;  // the real walk stopped at a unit too large to hold

    // The threads, and the tasks of the phase they are in: tasks are numbered, the read
    // ahead first, then the parts to handle, then the parts to take apart; each thread
    // takes the next number until none is left.
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    // A new phase; the threads still in it. Changed under mutex_, read by a thread that
    // waits for them spinning a little before it sleeps.
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<unsigned> busy_{0};
    std::atomic<std::size_t> nextTask_{0};
    std::size_t readTasks_ = 0, handleTasks_ = 0;
    Block* walked_ = nullptr;                       // the block whose parts are taken apart
    std::atomic<bool> readDone_{false};             // the block read ahead is there to take apart
    std::atomic<std::size_t> firstStop_{SIZE_MAX};  // the first part whose handler stopped
    // The outputs waiting to be written, in file order; whether writing one failed, which
    // stops the handling of units that would not be written.
    std::vector<std::string> taken_;
    std::size_t takenCount_ = 0;
    std::uint64_t takenBefore_ = 0;  // the ordinal past the units whose output is taken
    std::atomic<bool> writeFailed_{false};

    bool ended_ = false;  // the source has given its last byte
    bool readFailed_ = false;
    bool stopped_ = false;
    std::string error_;
    long errorLine_ = 0;
    std::string systemError_;
};

}  // namespace adif

#endif  // ORLIX_ADIF_PARALLEL_HPP
