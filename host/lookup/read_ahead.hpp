// Reading an ADIF log on a thread of its own, a batch of units ahead of the filler: while
// one batch is filled and written, the next is read and its tags and callsigns taken
// apart. Each batch holds a copy of its units' bytes, so the reader may read on.
//
// Only the reading thread touches the reader until finish(); the filler touches only
// the batch next() gave it.
#ifndef ORLIXCALLBOOK_HOST_READ_AHEAD_HPP
#define ORLIXCALLBOOK_HOST_READ_AHEAD_HPP

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adif.hpp"

namespace callbookhost {

class ReadAhead {
  public:
    // A unit's callsign, as asked: `asked` is false for a unit that is not a contact, or
    // whose CALL is missing, repeated, empty or holds a NUL byte.
    struct Call {
        std::string text;
        std::uint64_t hash = 0;  // AnswerCache::hashOf(text)
        bool asked = false;
    };

    struct Batch {
        std::vector<AdifUnit> units;  // the first `count` are the batch's
        std::vector<Call> calls;      // the callsign of each unit
        std::size_t count = 0;
        std::string bytes;  // what the units view
    };

    // Starts reading `reader`, `batchSize` units a batch at most.
    ReadAhead(AdifReader& reader, std::size_t batchSize);
    ~ReadAhead() { finish(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next batch, valid until the next call; nullptr once the reader has stopped (the
    // end of the log, a read error or malformed input: see the reader after finish()).
    const Batch* next();

    // Stops reading and waits for the thread; the reader may then be asked why it ended.
    void finish();

  private:
    static constexpr std::size_t kBatches = 3;

    void run();
    void read(Batch& batch);

    AdifReader& reader_;
    const std::size_t batchSize_;
    Batch batches_[kBatches];
    std::mutex mutex_;
    std::condition_variable changed_;
    // Batches read, and batches given back by the filler; batch n is batches_[n % kBatches].
    std::size_t read_ = 0, released_ = 0;
    std::size_t taken_ = 0;  // batches given to the filler (its own)
    bool ended_ = false;     // the reading thread reads no more
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_READ_AHEAD_HPP
