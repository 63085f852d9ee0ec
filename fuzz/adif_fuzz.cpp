// Fuzz target for the ADIF library: any bytes read as a log by Reader, one unit at a time,
// and by ParallelReader split in parts, must give the same units (kind, bytes, line,
// fields, <EOR>), the same output in the same order, and the same error on the same line;
// a handler that stops the run must get all the output before it and none after. Each
// record Reader reads is also filled, appended at once and piece by piece, which must give
// the same bytes. Any difference aborts. The input is split into
//   byte 0   threads, 1 to 4 (the byte mod 4), and parts a thread, 1 to 3 (the byte / 4,
//            mod 3)
//   byte 1   the bytes of a part: 1 to 192, then 224 to 2240 in steps of 32, but enough
//            that the log is read in at most 8 blocks; with one thread also the bytes
//            its Reader reads at once
//   byte 2   the bytes the split reader's source gives a read: 1 to 64 (0: all it asks),
//            but at least an eighth of the log
//   byte 3   the bytes Reader reads at once: 1 to 128, or 4096 (bit 7)
//   byte 4   the unit whose handling stops the run: 0 to 15, or none (16 and up)
//   the rest the log
// The parts are read in turn on this thread (ParallelOptions::inTurn): the same split and
// join as on threads, without threads started and woken for each input, which would cost
// a millisecond where the rest costs some tens of microseconds. A unit longer than a
// block is walked again in each block it reaches, and again after each read that ends
// inside it, so the number of blocks and of reads is bounded too. The library's tests
// read on threads of their own, also under ThreadSanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "adif/fill.hpp"
#include "adif/parallel.hpp"
#include "adif/reader.hpp"

namespace {

constexpr std::size_t kOptionBytes = 5;
constexpr unsigned kMostThreads = 4;
constexpr unsigned kMostPartsPerThread = 3;
constexpr std::uint64_t kNoStop = 16;
constexpr std::size_t kMostBlocks = 8;
constexpr std::size_t kAllAtOnce = std::size_t{1} << 20;

void check(bool ok) {
    if (!ok) std::abort();
}

// A unit as Reader read it: all that is compared, its bytes by where they are in the log.
struct Seen {
    adif::Unit::Kind kind;
    long line;
    std::size_t eor;
    std::size_t at, size;                // its bytes in the log
    std::size_t firstField, fieldCount;  // in Expected::fields
};

bool sameField(const adif::Field& a, const adif::Field& b) {
    return a.tag == b.tag && a.data == b.data && a.dataLength == b.dataLength &&
           a.nameLength == b.nameLength && a.typeLength == b.typeLength;
}

// What a unit becomes in the output: its place, then its bytes, so that a unit out of
// place, twice or missing shows.
void emit(std::uint64_t ordinal, const adif::Unit& unit, std::string& out) {
    out += '[';
    out += std::to_string(ordinal);
    out += ']';
    out += unit.bytes;
}

adif::Source from(std::string_view log, std::size_t step) {
    auto at = std::make_shared<std::size_t>(0);
    return [log, step, at](char* into, std::size_t size, std::size_t& got) {
        got = std::min({size, step, log.size() - *at});
        std::copy_n(log.data() + *at, got, into);
        *at += got;
        return true;
    };
}

// The log as Reader reads it.
struct Expected {
    std::string_view log;
    std::vector<Seen> units;
    std::vector<adif::Field> fields;
    std::vector<std::size_t> ends;  // where the output of units [0, i] ends
    std::string written;
    std::string error;
    long errorLine = 0;

    // `unit` is the one Reader read at `ordinal`.
    bool same(std::uint64_t ordinal, const adif::Unit& unit) const {
        if (ordinal >= units.size()) return false;
        const Seen& seen = units[ordinal];
        return unit.kind == seen.kind && unit.line == seen.line && unit.eor == seen.eor &&
               unit.bytes == log.substr(seen.at, seen.size) &&
               unit.fields.size() == seen.fieldCount &&
               std::equal(unit.fields.begin(), unit.fields.end(),
                          fields.begin() + static_cast<long>(seen.firstField), sameField);
    }
};

// Fills `record` as a filler would, with values short and long, written at once into a
// string that holds bytes already, and piece by piece: the same count and bytes.
void checkFill(const adif::Unit& record) {
    static const adif::FieldSet names{"NAME", "QTH", "GRIDSQUARE", "EMAIL"};
    static const adif::PackedValues values = [] {
        adif::PackedValues packed;
        packed.add(names, 0, "Ada Standin");
        packed.add(names, 2, "JO62QM");
        packed.add(names, 1, std::string(70, 'q'));
        packed.add(names, 3, "ada@standin.test");
        return packed;
    }();
    for (bool overwrite : {false, true}) {
        std::string out = "x", pieces = "x";
        const int filled =
            adif::fillRecord(record, names, values.values(), values.count(), overwrite, out);
        const int piecewise =
            adif::fillRecordPieces(record, names, values.values(), values.count(), overwrite,
                                   [&pieces](std::string_view piece) { pieces += piece; });
        check(filled == piecewise && out == pieces && (filled == 0) == (out.size() == 1));
    }
}

Expected readAlone(std::string_view log, std::size_t block) {
    adif::Reader reader(from(log, kAllAtOnce), 0, block);
    Expected expected;
    expected.log = log;
    adif::Unit unit;
    std::size_t at = 0;
    while (reader.next(unit)) {
        // The units are the log, byte for byte, one after the other.
        check(unit.bytes == log.substr(at, unit.bytes.size()));
        expected.units.push_back({unit.kind, unit.line, unit.eor, at, unit.bytes.size(),
                                  expected.fields.size(), unit.fields.size()});
        expected.fields.insert(expected.fields.end(), unit.fields.begin(), unit.fields.end());
        if (unit.kind == adif::Unit::Kind::Record) checkFill(unit);
        at += unit.bytes.size();
        emit(expected.units.size() - 1, unit, expected.written);
        expected.ends.push_back(expected.written.size());
    }
    check(!reader.readFailed());
    expected.error = reader.error();
    expected.errorLine = reader.errorLine();
    // A log read to its end loses no byte; an error is on a line of it.
    check(expected.error.empty() ? at == log.size() : expected.errorLine >= 1);
    return expected;
}

// Checks each unit it is given against the one Reader read, that each worker is told of
// its units ahead in the order it is given them, and that each unit is given once.
class Keeper : public adif::UnitHandler {
  public:
    Keeper(const Expected& expected, std::uint64_t stopAt) : expected_(expected), stopAt_(stopAt) {}

    bool unit(unsigned worker, std::uint64_t ordinal, const adif::Unit& unit,
              std::string& out) override {
        check(expected_.same(ordinal, unit));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            check(worker < kMostThreads);
            Worker& own = workers_[worker];
            check(own.given < own.ahead.size() && own.ahead[own.given] == ordinal);
            ++own.given;
            if (handled_.size() <= ordinal) handled_.resize(ordinal + 1);
            check(!handled_[ordinal]);
            handled_[ordinal] = true;
        }
        if (ordinal >= stopAt_) return false;
        emit(ordinal, unit, out);
        return true;
    }
    void ahead(unsigned worker, std::uint64_t ordinal, const adif::Unit& unit) override {
        check(expected_.same(ordinal, unit));
        std::lock_guard<std::mutex> lock(mutex_);
        check(worker < kMostThreads);
        workers_[worker].ahead.push_back(ordinal);
    }
    bool write(std::string_view bytes) override {
        written += bytes;
        return true;
    }
    // Told once the units before `ordinal` are handled and written: each of them was
    // handled, the output is theirs and no more, and what it is told never goes back.
    void handledBefore(std::uint64_t ordinal) override {
        std::lock_guard<std::mutex> lock(mutex_);
        check(ordinal >= told_ && ordinal <= expected_.units.size());
        told_ = ordinal;
        check(allHandledBefore(ordinal));
        check(written ==
              expected_.written.substr(0, ordinal == 0 ? 0 : expected_.ends[ordinal - 1]));
    }
    // Every unit before `count` was handled.
    bool allHandledBefore(std::size_t count) const {
        return handled_.size() >= count &&
               std::all_of(handled_.begin(), handled_.begin() + static_cast<long>(count),
                           [](bool handled) { return handled; });
    }

    std::string written;

  private:
    struct Worker {
        std::vector<std::uint64_t> ahead;  // the ordinals it was told of, in order
        std::size_t given = 0;             // of which it was given
    };
    const Expected& expected_;
    const std::uint64_t stopAt_;
    std::mutex mutex_;
    Worker workers_[kMostThreads];
    std::vector<bool> handled_;
    std::uint64_t told_ = 0;  // the last handledBefore()
};

std::size_t partSize(std::uint8_t byte) {
    constexpr std::uint8_t kFine = 192;
    return byte < kFine ? std::size_t{1} + byte : kFine + (std::size_t{byte} - kFine + 1) * 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kOptionBytes) return 0;
    adif::ParallelOptions options;
    options.threads = 1 + data[0] % kMostThreads;
    options.partsPerThread = 1 + data[0] / kMostThreads % kMostPartsPerThread;
    options.inTurn = true;
    options.unitLimit = 0;  // as the Reader it is checked against: none kept in a file
    options.partSize = std::max(partSize(data[1]), size / (options.threads * kMostBlocks));
    options.aloneBlock = options.partSize;
    const std::size_t step =
        data[2] % 65 == 0 ? kAllAtOnce : std::max<std::size_t>(data[2] % 65, size / kMostBlocks);
    const std::size_t block = data[3] & 0x80 ? 4096 : std::size_t{1} + data[3];
    const std::uint64_t stopAt = data[4] < kNoStop ? data[4] : UINT64_MAX;
    const std::string log(reinterpret_cast<const char*>(data + kOptionBytes), size - kOptionBytes);

    const Expected expected = readAlone(log, block);
    adif::ParallelReader split(from(log, step), options);
    Keeper keeper(expected, stopAt);
    const bool whole = split.run(keeper);
    check(!split.readFailed());
    if (stopAt < expected.units.size()) {
        // Stopped at that unit: the output of all units before it, and no more.
        check(!whole && split.stopped());
        check(keeper.allHandledBefore(stopAt + 1));
        const std::size_t end = stopAt == 0 ? 0 : expected.ends[stopAt - 1];
        check(keeper.written == expected.written.substr(0, end));
        return 0;
    }
    check(!split.stopped());
    check(whole == expected.error.empty());
    check(split.error() == expected.error);
    check(split.errorLine() == expected.errorLine);
    check(keeper.allHandledBefore(expected.units.size()));
    check(keeper.written == expected.written);
    return 0;
}
