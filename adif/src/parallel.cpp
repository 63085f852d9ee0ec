#include "adif/parallel.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "walk.hpp"

namespace adif {

using detail::Walk;

namespace {

// A unit of a block as a part holds it. Its line and its place in the log are known
// once the real walk has joined the part: they are kept for the part, and the unit's
// taken from them when it is handled.
struct UnitInfo {
    std::size_t start = 0, end = 0;  // in the block
    std::size_t eor = std::string_view::npos;
    std::size_t firstField = 0, fieldCount = 0;
    long before = 0;  // the line breaks in the units before it in its list
    long breaks = 0;  // the line breaks in the unit
    Unit::Kind kind = Unit::Kind::Record;
};
using UnitList = detail::PodList<UnitInfo>;

// The line breaks in `units` from the first to the end of the last.
long breaksIn(const UnitList& units) {
    return units.empty() ? 0 : units.back().before + units.back().breaks;
}

// Appends to `units` the unit walked from `at` of `block` (of `size` bytes), its fields
// from `firstField` on. In the walk's loop, with no call of its own.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
addUnit(UnitList& units, const char* block, std::size_t size, std::size_t at, const Walk& walk,
        std::size_t firstField, std::size_t fieldCount) {
    UnitInfo info;
    info.start = at;
    info.end = at + walk.end;
    info.eor = walk.eor;
    info.firstField = firstField;
    info.fieldCount = fieldCount;
    info.kind = walk.kind;
    info.before = breaksIn(units);
    const int next = info.end < size ? static_cast<unsigned char>(block[info.end]) : -1;
    info.breaks = lineBreaks(block + at, walk.end, next);
    units.push_back(info);
}

}  // namespace

// One thread's share of a block: the units it guessed, and those it is to handle.
struct ParallelReader::Part {
    std::size_t begin = 0, end = 0;  // the part's bytes of the block
    // The guess: the units from just after the first text like <EOR> in the part (from
    // the block's first byte for the first part), and how the walk stopped.
    UnitList units;
    detail::FieldList fields;
    Walk last;
    // What the part handles: units taken apart again on the caller's thread, then the
    // guessed units from `adoptFrom` on, the real walk having joined them there.
    UnitList extras;
    detail::FieldList extraFields;
    std::size_t adoptFrom = 0;
    bool adopted = false;
    // Where the units handled stand in the log, from the join: the first one's place, and
    // the line a unit of each list is on less the breaks before it in the list.
    std::uint64_t firstOrdinal = 0;
    long extrasLine = 0, unitsLine = 0;
    std::string out;
    bool stoppedHere = false;
    detail::NameCache names;  // the walk's, this part's alone
};

namespace {

// How many units ahead the handler is told of the units to come.
constexpr std::size_t kAhead = 8;
// The units a part's handling keeps made: those told ahead of and the one handled.
constexpr std::size_t kMade = 16;
static_assert(kMade > kAhead && (kMade & (kMade - 1)) == 0, "a unit is kept until handled");
// How long a thread waiting for a phase to start or end tries before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(100);

// Where a guess at a unit starts in bytes[from, to): just after the first "<EOR>", in
// any case; `to` for none.
std::size_t guessStart(const char* bytes, std::size_t from, std::size_t to, std::size_t size) {
    for (std::size_t at = from; at < to;) {
        const void* hit = std::memchr(bytes + at, '<', to - at);
        if (hit == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
        if (at + 5 <= size && (bytes[at + 1] | 0x20) == 'e' && (bytes[at + 2] | 0x20) == 'o' &&
            (bytes[at + 3] | 0x20) == 'r' && bytes[at + 4] == '>')
            return at + 5;
        ++at;
    }
    return to;
}

}  // namespace

ParallelReader::ParallelReader(Source source, ParallelOptions options)
    : source_(std::move(source)), options_(options) {
    if (options_.threads == 0) options_.threads = 1;
    if (options_.partSize == 0) options_.partSize = 1;
    if (options_.partsPerThread == 0) options_.partsPerThread = 1;
}

ParallelReader::~ParallelReader() {
    if (!threads_.empty()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            generation_.fetch_add(1, std::memory_order_release);
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
}

bool ParallelReader::runAlone(UnitHandler& handler) {
    Reader reader(std::move(source_), options_.unitLimit, options_.aloneBlock);
    Unit unit;
    std::string out;
    auto flush = [&] {
        const bool written = out.empty() || handler.write(out);
        out.clear();
        return written;
    };
    while (reader.next(unit)) {
        if (reader.large() != nullptr) {
            if (flush() && handleLarge(handler, ordinal_++, *reader.large())) continue;
            stopped_ = true;
            return false;
        }
        handler.ahead(0, ordinal_, unit);
        const bool handled = handler.unit(0, ordinal_++, unit, out);
        if (!handled || (out.size() >= options_.partSize && !flush())) {
            stopped_ = true;
            if (!handled) flush();
            return false;
        }
    }
    if (!flush()) {
        stopped_ = true;
        return false;
    }
    readFailed_ = reader.readFailed();
    error_ = reader.error();
    errorLine_ = reader.errorLine();
    systemError_ = reader.systemError();
    return !readFailed_ && error_.empty() && systemError_.empty();
}

// Fills `block` from the source up to `target` bytes (or the end of the log, or a read
// that fails) after the `carry` bytes it holds, and lays out its parts.
void ParallelReader::readInto(Block& block, std::size_t target) {
    block.size = block.carry;
    while (block.size < target && !block.ended && !block.readFailed) {
        std::size_t got = 0;
        if (!source_(block.bytes.data() + block.size, target - block.size, got))
            block.readFailed = true;
        else if (got == 0)
            block.ended = true;
        block.size += got;
    }
    // The parts: the first holds what was left of the last block.
    const std::size_t most = std::size_t{options_.threads} * options_.partsPerThread;
    block.partCount = 0;
    for (std::size_t begin = 0; block.partCount == 0 || begin < block.size; ++block.partCount) {
        if (block.parts.size() <= block.partCount) block.parts.push_back(std::make_unique<Part>());
        Part& part = *block.parts[block.partCount];
        part.begin = begin;
        part.end =
            std::min(block.size, (block.partCount == 0 ? block.carry : begin) + options_.partSize);
        if (block.partCount + 1 == most) part.end = block.size;
        begin = part.end;
        if (begin == block.size) {
            ++block.partCount;
            break;
        }
    }
}

namespace {

// The usual block: what is left of the last, then a part's worth for each part.
std::size_t usualBlock(const ParallelOptions& options, std::size_t carry) {
    return carry + std::size_t{options.threads} * options.partsPerThread * options.partSize;
}

}  // namespace

void ParallelReader::readBlock() {
    // A unit larger than a block: the block doubles until it holds the unit, so that a
    // LENGTH far beyond the log costs no more memory than the log.
    const std::size_t target =
        std::max(usualBlock(options_, block_.carry), std::min(need_, 2 * block_.bytes.size()));
    block_.bytes.grow(target, block_.carry);
    block_.ended = ended_;
    block_.readFailed = readFailed_;
    readInto(block_, target);
    ended_ = block_.ended;
    readFailed_ = block_.readFailed;
}

bool ParallelReader::canReadAhead() const {
    if (!error_.empty() || large_ || ended_ || readFailed_) return false;
    // A thread alone has no one to read for it: it reads each block when it comes to it,
    // when what it read is still in the processor's cache. In turn, the parts are read as
    // threads would read them.
    if (threads_.empty() && !options_.inTurn) return false;
    return need_ <= usualBlock(options_, block_.size - stop_);
}

void ParallelReader::readAhead() {
    // What is left of this block starts the next, which is otherwise read as readBlock()
    // reads it.
    const std::size_t left = block_.size - stop_;
    const std::size_t target = usualBlock(options_, left);
    next_.bytes.grow(target, 0);
    std::memcpy(next_.bytes.data(), block_.bytes.data() + stop_, left);
    next_.carry = left;
    next_.ended = false;
    next_.readFailed = false;
    readInto(next_, target);
}

void ParallelReader::walkPart(Block& block, std::size_t index) {
    Part& part = *block.parts[index];
    part.units.clear();
    part.fields.clear();
    part.last = Walk();
    const bool lastPart = index + 1 == block.partCount;
    const char* bytes = block.bytes.data();
    const std::size_t size = block.size;
    std::size_t at = index == 0 ? 0 : guessStart(bytes, part.begin, part.end, size);
    if (index > 0 && at >= part.end) {
        part.last.status = Walk::Status::NeedMore;  // no guess: the real walk comes here
        return;
    }
    bool headerDecided = index == 0 ? headerDecided_ : true;
    for (;;) {
        const std::size_t firstField = part.fields.size();
        detail::walkUnit(bytes + at, size - at, block.ended, headerDecided, part.fields, part.last,
                         part.names);
        if (part.last.status != Walk::Status::Unit) {
            part.fields.truncate(firstField);
            part.last.errorAt += at;  // from the block's first byte
            return;
        }
        headerDecided = true;
        addUnit(part.units, bytes, size, at, part.last, firstField,
                part.fields.size() - firstField);
        at = part.units.back().end;
        if (!lastPart && at >= part.end) return;  // stopped where the next part takes over
    }
}

bool ParallelReader::joinPart(Part& part, bool lastPart, std::size_t& at, Walk& walk) {
    std::size_t j = 0;
    for (;;) {
        while (j < part.units.size() && part.units[j].start < at) ++j;
        if (j < part.units.size() && part.units[j].start == at) {
            part.adopted = true;
            part.adoptFrom = j;
            at = part.units.back().end;
            walk = part.last;
            headerDecided_ = true;
            return walk.status == Walk::Status::Unit;
        }
        if (!lastPart && at >= part.end) return true;  // the next part may join
        const std::size_t firstField = part.extraFields.size();
        detail::walkUnit(block_.bytes.data() + at, block_.size - at, ended_, headerDecided_,
                         part.extraFields, walk, part.names);
        if (walk.status != Walk::Status::Unit) {
            part.extraFields.truncate(firstField);
            walk.errorAt += at;
            return false;
        }
        headerDecided_ = true;
        addUnit(part.extras, block_.bytes.data(), block_.size, at, walk, firstField,
                part.extraFields.size() - firstField);
        at = part.extras.back().end;
    }
}

long ParallelReader::numberUnits() {
    long line = line_;
    for (std::size_t index = 0; index < block_.partCount; ++index) {
        Part& part = *block_.parts[index];
        part.firstOrdinal = ordinal_;
        part.extrasLine = line;
        ordinal_ += part.extras.size();
        line += breaksIn(part.extras);
        if (!part.adopted) continue;
        part.unitsLine = line - part.units[part.adoptFrom].before;
        ordinal_ += part.units.size() - part.adoptFrom;
        line = part.unitsLine + breaksIn(part.units);
    }
    return line;
}

void ParallelReader::join() {
    // The real walk: from the block's first byte, through each part's guess from the
    // unit at which it joins, taking apart again what lies between.
    std::size_t at = 0;
    Walk walk;
    bool going = true;
    const bool headerDecided = headerDecided_;
    for (std::size_t index = 0; index < block_.partCount; ++index) {
        Part& part = *block_.parts[index];
        part.extras.clear();
        part.extraFields.clear();
        part.adopted = false;
        if (going) going = joinPart(part, index + 1 == block_.partCount, at, walk);
    }
    const bool cut = cutAtLarge(at);
    if (cut && at == 0) headerDecided_ = headerDecided;  // no unit of the block was taken
    // Lines and places in the log, in file order, up to where the walk stopped.
    const long line = numberUnits();

    // How the real walk ended in this block.
    need_ = 0;
    large_ = cut || startsLarge(walk);
    if (large_) {
    } else if (walk.status == Walk::Status::Error) {
        error_ = walk.error;
        const std::size_t to = std::min(walk.errorAt, block_.size);
        const int next = to < block_.size ? static_cast<unsigned char>(block_.bytes[to]) : -1;
        errorLine_ = line + lineBreaks(block_.bytes.data() + at, to - at, next);
    } else if (walk.status == Walk::Status::NeedMore) {
        need_ = walk.need;
    } else if (walk.status == Walk::Status::End) {
        ended_ = true;
    }
    stop_ = at;
    line_ = line;
}

void ParallelReader::keepRest() {
    // What is left for the next block: the unit the real walk is in.
    const std::size_t left = block_.size - stop_;
    std::memmove(block_.bytes.data(), block_.bytes.data() + stop_, left);
    block_.carry = left;
}

void ParallelReader::handlePart(std::size_t index, unsigned worker) {
    Part& part = *block_.parts[index];
    part.out.clear();
    part.stoppedHere = false;
    // The units to handle: the extra ones, then the guessed ones from the join.
    const std::size_t extras = part.extras.size();
    const std::size_t count = extras + (part.adopted ? part.units.size() - part.adoptFrom : 0);
    // Each unit is made once, when the handler is told of it ahead, and kept until it is
    // handled.
    Unit units[kMade];
    auto made = [&](std::size_t u) -> const Unit& {
        const bool extra = u < extras;
        const UnitInfo& info = extra ? part.extras[u] : part.units[part.adoptFrom + u - extras];
        const detail::FieldList& fields = extra ? part.extraFields : part.fields;
        Unit& unit = units[u % kMade];
        unit.kind = info.kind;
        unit.bytes = std::string_view(block_.bytes.data() + info.start, info.end - info.start);
        unit.fields = {fields.data() + info.firstField, info.fieldCount};
        unit.eor = info.eor;
        unit.line = (extra ? part.extrasLine : part.unitsLine) + info.before;
        return unit;
    };
    for (std::size_t u = 0; u < count && u < kAhead; ++u)
        handler_->ahead(worker, part.firstOrdinal + u, made(u));
    for (std::size_t u = 0; u < count; ++u) {
        if (u + kAhead < count)
            handler_->ahead(worker, part.firstOrdinal + u + kAhead, made(u + kAhead));
        // Once a part before has stopped the run, or the output has failed, what this one
        // would write is not.
        if (firstStop_.load(std::memory_order_relaxed) < index ||
            writeFailed_.load(std::memory_order_relaxed))
            return;
        if (handler_->unit(worker, part.firstOrdinal + u, units[u % kMade], part.out)) continue;
        part.stoppedHere = true;
        std::size_t first = firstStop_.load();
        while (index < first && !firstStop_.compare_exchange_weak(first, index)) {
        }
        return;
    }
}

void ParallelReader::runTasks(unsigned worker) {
    // The caller's thread writes what the block before became, while the others begin.
    if (worker == 0 && takenCount_ > 0 && !writeTaken())
        writeFailed_.store(true, std::memory_order_relaxed);
    for (;;) {
        std::size_t task = nextTask_.fetch_add(1, std::memory_order_relaxed);
        if (task < readTasks_) {
            readAhead();
            readDone_.store(true, std::memory_order_release);
            continue;
        }
        task -= readTasks_;
        if (task < handleTasks_) {
            // In turn, part i is handled as worker i would: the handler sees each worker.
            handlePart(task,
                       options_.inTurn ? static_cast<unsigned>(task % options_.threads) : worker);
            continue;
        }
        task -= handleTasks_;
        if (walked_ == nullptr) return;
        // The block read ahead is taken apart once it is there; it is read first, so a
        // thread seldom waits for it.
        while (!readDone_.load(std::memory_order_acquire)) std::this_thread::yield();
        if (task >= walked_->partCount) return;
        walkPart(*walked_, task);
    }
}

void ParallelReader::awaitChange(const std::function<bool()>& changed) {
    // Phases follow one another a millisecond or so apart: a thread woken from sleep
    // comes tens of microseconds late, so each tries for a while first.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned tries = 1; !changed(); ++tries) {
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
        if (tries % 64 == 0 && std::chrono::steady_clock::now() > until) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, changed);
            return;
        }
    }
}

void ParallelReader::work(unsigned worker) {
    std::uint64_t seen = 0;
    for (;;) {
        awaitChange([&] { return generation_.load(std::memory_order_acquire) != seen; });
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen = generation_.load(std::memory_order_relaxed);
            if (quit_) return;
        }
        runTasks(worker);
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);  // the caller may be going to sleep
            changed_.notify_all();
        }
    }
}

void ParallelReader::runPhase(bool readNext, bool handle) {
    nextTask_.store(0, std::memory_order_relaxed);
    readTasks_ = readNext ? 1 : 0;
    handleTasks_ = handle ? block_.partCount : 0;
    walked_ = readNext ? &next_ : handle ? nullptr : &block_;
    readDone_.store(!readNext, std::memory_order_relaxed);
    if (threads_.empty()) {
        runTasks(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_.store(static_cast<unsigned>(threads_.size()), std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_all();
    runTasks(0);
    awaitChange([this] { return busy_.load(std::memory_order_acquire) == 0; });
}

void ParallelReader::takeOutputs() {
    // Swapped, not copied: each part is handed back an emptied string of its own size.
    takenCount_ = 0;
    takenBefore_ = ordinal_;  // the block's units are numbered, the next block's not yet
    for (std::size_t index = 0; index < block_.partCount; ++index) {
        Part& part = *block_.parts[index];
        if (part.out.empty()) continue;
        if (taken_.size() <= takenCount_) taken_.emplace_back();
        std::swap(taken_[takenCount_++], part.out);
    }
}

bool ParallelReader::writeTaken() {
    const std::size_t count = takenCount_;
    takenCount_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!handler_->write(taken_[i])) return false;
        taken_[i].clear();
    }
    handler_->handledBefore(takenBefore_);
    return true;
}

void ParallelReader::writeUpToStop() {
    for (std::size_t index = 0; index < block_.partCount; ++index) {
        Part& part = *block_.parts[index];
        if ((!part.out.empty() && !handler_->write(part.out)) || part.stoppedHere) return;
    }
}

bool ParallelReader::run(UnitHandler& handler) {
    handler_ = &handler;
    if (options_.threads == 1 && options_.partSize == 1) return runAlone(handler);
    for (unsigned worker = 1; worker < options_.threads && !options_.inTurn; ++worker)
        threads_.emplace_back([this, worker] { work(worker); });
    readBlock();
    runPhase(false, false);
    for (;;) {
        join();
        // The next block is read and taken apart while this one is handled, and what the
        // block before became is written.
        const bool ahead = canReadAhead();
        runPhase(ahead, true);
        if (writeFailed_.load(std::memory_order_relaxed)) {
            stopped_ = true;
            return false;
        }
        if (firstStop_.load(std::memory_order_relaxed) != SIZE_MAX) {
            writeUpToStop();
            stopped_ = true;
            return false;
        }
        takeOutputs();
        if (ahead) {
            std::swap(block_, next_);
            ended_ = block_.ended;
            readFailed_ = block_.readFailed;
            continue;
        }
        // Anything else the run writes, or its end, comes after this block's output.
        if (!writeTaken()) {
            stopped_ = true;
            return false;
        }
        if (!error_.empty() || (large_ && !readLarge(handler))) return false;
        keepRest();
        if (ended_ && block_.carry == 0) return true;
        if (readFailed_) return false;
        readBlock();
        runPhase(false, false);
    }
}

// Where the real walk took a unit larger than the limit (a unit short of it in memory, a
// test's limit set low), the large path takes it.
bool ParallelReader::cutAtLarge(std::size_t& at) {
    if (options_.unitLimit == 0) return false;
    auto larger = [this](const auto& info) { return info.end - info.start > options_.unitLimit; };
    for (std::size_t index = 0; index < block_.partCount; ++index) {
        Part& part = *block_.parts[index];
        auto extra = std::find_if(part.extras.begin(), part.extras.end(), larger);
        auto guessed = part.units.end();
        if (extra == part.extras.end() && part.adopted)
            guessed = std::find_if(part.units.begin() + static_cast<std::ptrdiff_t>(part.adoptFrom),
                                   part.units.end(), larger);
        if (extra == part.extras.end() && guessed == part.units.end()) continue;
        // The walk ends at that unit: it and what follows are not handled with this block.
        if (extra != part.extras.end()) {
            at = extra->start;
            part.extras.truncate(static_cast<std::size_t>(extra - part.extras.begin()));
            part.adopted = false;
        } else {
            at = guessed->start;
            part.adopted =
                guessed != part.units.begin() + static_cast<std::ptrdiff_t>(part.adoptFrom);
            part.units.truncate(static_cast<std::size_t>(guessed - part.units.begin()));
        }
        for (std::size_t later = index + 1; later < block_.partCount; ++later) {
            block_.parts[later]->extras.clear();
            block_.parts[later]->adopted = false;
        }
        return true;
    }
    return false;
}

}  // namespace adif
