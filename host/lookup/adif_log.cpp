#include "adif_log.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "adif/fill.hpp"
#include "adif/large_unit.hpp"
#include "adif/parallel.hpp"
#include "answer_cache.hpp"
#include "asker.hpp"
#include "cli.hpp"
#include "contact.hpp"
#include "cores.hpp"
#include "hash_set.hpp"
#include "output.hpp"
#include "station.hpp"
#include "terminal.hpp"
#include "text.hpp"
#include "unit_limit.hpp"

namespace callbookhost {
namespace {

// The answers are kept up to this, so that a log of millions of distinct callsigns still
// runs in bounded memory.
constexpr std::size_t kCacheLimit = 32u << 20;
// The log is read and filled in blocks of about this much a thread, each in parts that the
// threads take as they are free; the filled log is written a block at a time. Past two
// threads, a block holds kMostBlock in all, so that the memory a run takes does not grow
// with the threads: each block is held twice (the one filled and the one read ahead), and
// so is what it becomes.
constexpr std::size_t kBlock = 1u << 19;
constexpr std::size_t kMostBlock = 1u << 20;
constexpr unsigned kPartsPerThread = 4;
static_assert(kBlock % kPartsPerThread == 0, "parts of the same size");
// The threads a log is filled on, at most: past two, the writing of the log in file
// order is most of the time.
constexpr unsigned kMostThreads = 4;
// Parts of the block of `threads` threads: a multiple of 4 KiB, the pages it is read in.
constexpr std::size_t partSizeFor(unsigned threads) {
    const std::size_t share = kMostBlock / (std::size_t{threads} * kPartsPerThread);
    const std::size_t most = kBlock / kPartsPerThread;
    return (share < most ? share : most) / 4096 * 4096;
}
static_assert(partSizeFor(1) == kBlock / kPartsPerThread && partSizeFor(2) == partSizeFor(1),
              "one and two threads take kBlock a thread");
static_assert(partSizeFor(kMostThreads) * kMostThreads * kPartsPerThread <= kMostBlock &&
                  partSizeFor(kMostThreads) >= 4096,
              "more threads share kMostBlock");

// A thread has the answer cache ask for pages ahead of its entries once in this many
// answers it makes: with kMostThreads threads, fewer entries than its margin holds.
constexpr unsigned kPrepareEvery = 16;
static_assert(kPrepareEvery * kMostThreads * 1024 <= AnswerCache::kPrepareMargin,
              "entries of up to 1 KiB do not outrun the pages asked for");

// The new callsigns a thread asks for each time it takes the lock to ask: the contact's,
// then those of the contacts to come that are neither in the cache nor being asked, looked
// for among the next kAskedAhead. Each time a thread takes the lock, the lock and what the
// other threads wrote under it come to its processor: with a run of new callsigns, as at
// the start of a log, once for a few of them rather than once each.
constexpr std::size_t kBatch = 8;
constexpr std::uint64_t kAskedAhead = 8;

// How long a thread tries for the lock before it sleeps on it: another thread holds it
// to ask for one callsign, a few microseconds, and sleeping and being woken costs more
// than that, on both threads.
constexpr auto kLockSpin = std::chrono::microseconds(50);

// Takes `mutex`, trying for up to kLockSpin before sleeping on it. Between tries the
// thread waits longer each time, up to 64 pauses: a try writes the lock's cache line,
// which the holder then has to fetch back to let it go.
void lockSoon(std::mutex& mutex) {
    if (mutex.try_lock()) return;
    const auto until = std::chrono::steady_clock::now() + kLockSpin;
    for (unsigned wait = 1;; wait = wait < 64 ? wait * 2 : wait) {
        for (unsigned i = 0; i < wait; ++i) {
#if defined(__i386__) || defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
        if (mutex.try_lock()) return;
        if (wait == 64 && std::chrono::steady_clock::now() > until) break;
    }
    mutex.lock();
}

class LogFiller final : public adif::UnitHandler {
  public:
    LogFiller(const char* program, const AdifRun& run, LookupFn lookup, Output& out)
        : program_(program),
          run_(run),
          out_(out),
          name_(run.input == "-" ? "standard input" : terminalPath(run.input)),
          asker_(lookup, {run.context, run.bufferSize, run.bufferSizeGiven, run.quiet},
                 [this](const std::string& message) { warn(message); }) {}

    int fill(std::FILE* input) {
        if (!asker_.allocate()) return kExitOsError;
        // The first block is read here, to refuse an XML log before anything is written.
        std::string head(1 << 16, '\0');
        std::size_t headSize = 0, headServed = 0;
        if (!readFrom(input, &head[0], head.size(), headSize)) return readError();
        head.resize(headSize);
        if (isXml(head)) {
            complain(program_,
                     name_ + ": an XML log (.adx) is not read; only ADIF (.adi) logs are");
            return kExitDataError;
        }
        adif::Source source = [&](char* into, std::size_t size, std::size_t& got) {
            if (headServed < head.size()) {
                got = std::min(size, head.size() - headServed);
                std::memcpy(into, head.data() + headServed, got);
                headServed += got;
                return true;
            }
            return readFrom(input, into, size, got);
        };
        progressShown_ = false;
        started_ = std::chrono::steady_clock::now();
        terminal_ = isTerminal(stderr);

        // On a terminal each contact is shown as soon as it is filled, on one thread.
        adif::ParallelOptions options;
        options.threads = out_.terminal() ? 1 : std::min(usableCores(), kMostThreads);
        options.partSize = out_.terminal() ? 1 : partSizeFor(options.threads);
        options.partsPerThread = kPartsPerThread;
        options.unitLimit = heldUnitLimit();
        workers_.reset(new Worker[options.threads]);
        workerCount_ = options.threads;
        inOrder_ = options.threads == 1;
        adif::ParallelReader reader(source, options);
        const bool read = reader.run(*this);
        endProgress(0);
        return finish(reader, read);
    }

    // The callsign of a contact to come, and its answer's place in the cache fetched.
    void ahead(unsigned worker, std::uint64_t ordinal, const adif::Unit& unit) override {
        Worker& own = workers_[worker];
        const std::size_t at = ordinal % Worker::kComing;
        Worker::Coming& coming = own.coming[at];
        coming.ordinal = ordinal;
        own.comingUnit[at] = &unit;
        if (unit.kind != adif::Unit::Kind::Record ||
            !contactCallView(unit, own.upper[at], coming.call)) {
            coming.call = {};
            return;
        }
        coming.hash = AnswerCache::hashOf(coming.call);
        cache_.prefetchSlot(coming.hash);
    }

    bool unit(unsigned worker, std::uint64_t ordinal, const adif::Unit& unit,
              std::string& out) override {
        Worker& own = workers_[worker];
        if (unit.kind != adif::Unit::Kind::Record) {
            writeAsRead(unit, out);
            return true;
        }
        // Read by the progress line on another thread; written by this one alone.
        own.contacts.store(own.contacts.load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
        const int result = fillContact(own, ordinal, unit, out);
        if (result > LookupBufferTooSmall) {
            std::lock_guard<std::mutex> lock(mutex_);
            stoppedAt_ = std::min(stoppedAt_, ordinal);
            return false;
        }
        if (result != LookupFound && result != LookupNotFound && ordinal < own.statusAt) {
            own.statusAt = ordinal;
            own.status = result;
        }
        return true;
    }

    // A unit too large to hold, filled as any other and written from where it is kept.
    bool large(std::uint64_t ordinal, adif::LargeUnit& unit) override {
        large_ = &unit;
        largeWritten_ = true;
        std::string none;
        const bool going = this->unit(0, ordinal, unit.unit(), none) && largeWritten_;
        large_ = nullptr;
        if (going) handledBefore(ordinal + 1);
        return going;
    }

    // Says the messages about the contacts before `ordinal`, in their order.
    void handledBefore(std::uint64_t ordinal) override {
        if (inOrder_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        sayBefore(ordinal);
    }

    bool write(std::string_view bytes) override {
        out_.write(bytes);
        out_.flushIfTerminal();
        if (terminal_) {
            std::lock_guard<std::mutex> lock(mutex_);
            showProgress();
        }
        return !out_.failed();
    }

  private:
    // A callsign a thread has asked the module for, and the answer it makes of the record
    // outside the lock.
    struct Pending {
        std::string call;
        std::uint64_t hash = 0;
        const adif::Unit* unit = nullptr;  // the contact it was asked for
        std::uint64_t ordinal = 0;         // and that contact's place in the log
        int result = 0;
        // The record as the module wrote it: recordSize bytes of room kept from callsign to
        // callsign, cleared once the answer is made.
        std::vector<char> record;
        std::size_t recordSize = 0;
        AnswerCache::Entry entry;
        // Set, outside the lock, once the answer is made and kept in the cache (or found
        // too long to keep): the mark is then taken away under the lock by whichever thread
        // takes it next, its maker as it asks again or one that meets the same callsign.
        std::atomic<bool> ready{false};
    };

    // What each thread has of its own: its counts, the first contact it filled that the
    // module refused, and room for an answer.
    struct alignas(64) Worker {
        std::atomic<unsigned long> contacts{0};
        unsigned long fieldsFilled = 0;
        std::uint64_t statusAt = UINT64_MAX;
        int status = 0;
        // The contacts to come, by their place in the log: their callsigns, and the
        // slots of their answers fetched. A contact with no callsign to ask for has an
        // empty `call`, as no callsign asked for is empty.
        struct Coming {
            std::uint64_t ordinal = UINT64_MAX;
            std::string_view call;  // into the unit's bytes, or upper[] at the same place
            std::uint64_t hash = 0;
        };
        static_assert(sizeof(Coming) <= 32, "a contact to come in half a cache line");
        static constexpr std::size_t kComing = 16;
        Coming coming[kComing];
        // The callsigns in upper case of the contacts to come that are not so in the log.
        std::string upper[kComing];
        // The units of the contacts to come, there until each is filled (the reader keeps a
        // unit it told of ahead until then): what a message about a callsign asked ahead is
        // about.
        const adif::Unit* comingUnit[kComing] = {};
        static_assert(kAskedAhead < kComing, "the contacts asked ahead are told of");
        std::string call;
        AnswerCache::Answer answer;
        // Room to make answers in, outside the lock, and to keep them in the cache.
        AnswerCache::Room room;
        unsigned long made = 0;  // answers made
        StationViews values;
        // The callsigns whose warnings this thread has told of.
        HashSet warned;
        std::vector<StationProblem> problems;
        // The callsigns this thread asked for the last time it took the lock to ask, and
        // their answers, made outside the lock. Set under the lock, by this thread alone;
        // this thread gives its contacts their answers from here until it next asks.
        Pending pending[kBatch];
        std::size_t pendingCount = 0;
        // Which of them are not yet kept, the others waiting for those rather than asking
        // again: bit i for pending[i], with the low 32 bits of its hash. Set and read under
        // the lock, on a line of their own: a thread that looks for a callsign among them
        // fetches this line, not those the answers are being made in outside the lock.
        struct alignas(64) Asking {
            std::uint32_t hashes[kBatch] = {};
            unsigned marks = 0;
        } asking;
        static_assert(sizeof(Asking) == 64 && kBatch <= 32, "the marks in one cache line");

        void mark(std::size_t i) {
            asking.hashes[i] = static_cast<std::uint32_t>(pending[i].hash);
            asking.marks |= 1u << i;
        }
        bool isAsking(std::size_t i) const { return ((asking.marks >> i) & 1u) != 0; }
        void unmark(std::size_t i) { asking.marks &= ~(1u << i); }

        // The callsign asked, if it is among the last asked; null if not.
        Pending* pendingFor(std::string_view callsign, std::uint64_t hash) {
            for (std::size_t i = 0; i < pendingCount; ++i)
                if (pending[i].hash == hash && pending[i].call == callsign) return &pending[i];
            return nullptr;
        }
    };

    // The run's exit status, its messages and summary, once the log is read.
    int finish(const adif::ParallelReader& reader, bool read) {
        {
            // A run that an answer ended says what one thread would have: the messages up
            // to the contact it ended at, and why it ended.
            std::lock_guard<std::mutex> lock(mutex_);
            if (stoppedAt_ != UINT64_MAX)
                messages_.erase(std::remove_if(messages_.begin(), messages_.end(),
                                               [this](const Message& m) {
                                                   return m.ordinal > stoppedAt_ && !m.ends;
                                               }),
                                messages_.end());
            sayBefore(UINT64_MAX);
        }
        if (fatal_ != 0) return fatal_;
        if (!reader.systemError().empty()) {
            complain(program_, name_ + ": a unit too large for memory cannot be kept aside: " +
                                   reader.systemError());
            return kExitOsError;
        }
        if (!read && reader.readFailed()) return readError();
        if (!reader.error().empty()) {
            complain(program_,
                     name_ + ":" + std::to_string(reader.errorLine()) + ": " + reader.error());
            return kExitDataError;
        }
        if (out_.failed()) {
            complain(program_, out_.error());
            return kExitIoError;
        }
        unsigned long contacts = 0, fieldsFilled = 0;
        std::uint64_t statusAt = UINT64_MAX;
        int status = 0;
        for (std::size_t i = 0; i < workerCount_; ++i) {
            const Worker& worker = workers_[i];
            contacts += worker.contacts.load();
            fieldsFilled += worker.fieldsFilled;
            if (worker.statusAt < statusAt) {
                statusAt = worker.statusAt;
                status = worker.status;
            }
        }
        if (!run_.quiet)
            complain(program_, name_ + ": " + std::to_string(contacts) + " contacts read, " +
                                   std::to_string(asked_) + " callsigns asked, " +
                                   std::to_string(found_) + " found, " +
                                   std::to_string(fieldsFilled) + " fields filled" +
                                   warningCount());
        return status;
    }

    bool readFrom(std::FILE* input, char* into, std::size_t size, std::size_t& got) {
        errno = 0;
        got = std::fread(into, 1, size, input);
        if (got < size && std::ferror(input)) {
            readErrno_ = errno;
            return false;
        }
        return true;
    }

    int readError() {
        endProgress(0);
        complain(program_, "cannot read " + name_ + ": " +
                               (readErrno_ != 0 ? std::strerror(readErrno_) : "read error"));
        return kExitIoError;
    }

    static bool isXml(std::string_view head) {
        if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.remove_prefix(3);
        while (!head.empty() && std::strchr(" \t\r\n", head.front()) != nullptr)
            head.remove_prefix(1);
        return head.size() >= 5 && adif::sameName(head.substr(0, 5), "<?XML");
    }

    // Fills one contact into `out`; returns the lookup's result (LookupNotFound when
    // nothing was asked), or an answer outside the results, which ends the run.
    int fillContact(Worker& own, std::uint64_t ordinal, const adif::Unit& unit, std::string& out) {
        // Half as far ahead as its slot, the entry of a contact to come: the slot is there.
        // Not worth a test that the place holds that contact: at worst the entry of another
        // is fetched, which is harmless.
        cache_.prefetchEntry(own.coming[(ordinal + 4) % Worker::kComing].hash);
        Worker::Coming& coming = own.coming[ordinal % Worker::kComing];
        if (coming.ordinal != ordinal)
            ahead(static_cast<unsigned>(&own - workers_.get()), ordinal, unit);
        if (coming.call.empty()) {
            writeAsRead(unit, out);
            return LookupNotFound;
        }
        // The slot is not taken for another contact before this one is filled.
        coming.ordinal = UINT64_MAX;
        const std::uint64_t hash = coming.hash;
        if (!cache_.find(coming.call, hash, own.answer)) {
            own.call = coming.call;
            const int result = answerFor(own, ordinal, unit, hash);
            if (result > LookupBufferTooSmall) return result;
        }
        if (own.answer.warned && !run_.quiet) tellWarning(own, ordinal, unit, coming.call, hash);
        int written = 0;
        if (own.answer.result == LookupFound && large_ != nullptr)
            written = fillLarge(own.answer);
        else if (own.answer.result == LookupFound)
            written = adif::fillRecord(unit, stationFieldSet(), own.answer.values, own.answer.count,
                                       run_.overwrite, out);
        own.fieldsFilled += static_cast<unsigned long>(written);
        if (written == 0) writeAsRead(unit, out);
        return own.answer.result;
    }

    // The unit as read into `out`; a unit too large to hold, straight to the output.
    void writeAsRead(const adif::Unit& unit, std::string& out) {
        if (large_ == nullptr)
            out += unit.bytes;
        else
            largeWritten_ = large_->write(writer()) && largeWritten_;
    }

    // Fills the unit too large to hold straight into the output; the fields written.
    int fillLarge(const AnswerCache::Answer& answer) {
        const int written =
            large_->fill(stationFieldSet(), answer.values, answer.count, run_.overwrite, writer());
        if (written >= 0) return written;
        largeWritten_ = false;
        return 0;
    }

    adif::Sink writer() {
        return [this](std::string_view bytes) { return write(bytes); };
    }

    // The answer for a callsign not in the cache, into own.answer: asked once, by one
    // thread at a time, and kept for all. Only the lookups themselves are done under the
    // lock, which is taken once for a run of new callsigns (kBatch); the records are read,
    // the answers made and kept in the cache on this thread, in its own room.
    int answerFor(Worker& own, std::uint64_t ordinal, const adif::Unit& unit, std::uint64_t hash) {
        // Asked with an earlier contact's callsign: made then.
        if (const Pending* asked = own.pendingFor(own.call, hash)) return answerFrom(own, *asked);
        for (;;) {
            lockSoon(mutex_);
            std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
            doneAskingAll(own);
            if (fatal_ != 0) return fatal_;
            // Another thread may have asked while this one waited.
            if (cache_.find(own.call, hash, own.answer)) return own.answer.result;
            if (const Asked other = askerOf(own.call, hash)) {
                // Its answer is being made: it is waited for. Once made, it is in the cache;
                // when the cache cannot keep it, it is asked again here, as any callsign
                // the cache has not kept.
                if (!other.worker->pending[other.i].ready.load(std::memory_order_acquire)) {
                    lock.unlock();
                    std::this_thread::yield();
                    continue;
                }
                doneAsking(*other.worker, other.i);
                if (cache_.find(own.call, hash, own.answer)) return own.answer.result;
            }
            Pending& first = own.pending[0];
            first.call = own.call;
            first.hash = hash;
            first.unit = &unit;
            first.ordinal = ordinal;
            const int result = ask(first);
            if (result > LookupBufferTooSmall) {
                fatal_ = result;
                return result;
            }
            own.pendingCount = 1;
            own.mark(0);
            // One thread alone asks one callsign at a time: its messages come in the order
            // of its contacts, and it gains nothing from fewer locks.
            if (workerCount_ > 1 && large_ == nullptr) askAhead(own, ordinal);
            break;
        }

        // Whatever happens from here, the others stop waiting for this thread's answers.
        Making making{*this, own};
        for (std::size_t i = 0; i < own.pendingCount; ++i) makeAnswer(own, own.pending[i]);
        making.done = true;
        return answerFrom(own, own.pending[0]);
    }

    // Under the lock, once the contact's own callsign is asked: asks for the new callsigns
    // of the contacts to come, up to kBatch in all, whose answers are then made with its
    // own. A lookup that ends the run ends the asking; the contact it was asked for ends
    // the run when its turn comes, as it would have.
    void askAhead(Worker& own, std::uint64_t ordinal) {
        AnswerCache::Answer cached;
        for (std::uint64_t next = ordinal + 1;
             next <= ordinal + kAskedAhead && own.pendingCount < kBatch; ++next) {
            const std::size_t at = next % Worker::kComing;
            const Worker::Coming& coming = own.coming[at];
            if (coming.ordinal != next || coming.call.empty() ||
                own.pendingFor(coming.call, coming.hash) != nullptr ||
                cache_.find(coming.call, coming.hash, cached) || askerOf(coming.call, coming.hash))
                continue;
            Pending& slot = own.pending[own.pendingCount++];
            slot.call.assign(coming.call.data(), coming.call.size());
            slot.hash = coming.hash;
            slot.unit = own.comingUnit[at];
            slot.ordinal = next;
            const int result = ask(slot);
            if (result > LookupBufferTooSmall) {
                fatal_ = result;
                return;
            }
            own.mark(own.pendingCount - 1);
        }
    }

    // Makes the answer to `slot`, asked under the lock, outside it. An answer whose record
    // has fields left out is kept at once, its warning said.
    void makeAnswer(Worker& own, Pending& slot) {
        if (slot.result > LookupBufferTooSmall) return;  // nothing to make: the run ends
        // Found, the entry is written straight from the record.
        own.problems.clear();
        if (slot.result == LookupFound)
            slot.entry.make(slot.call, slot.result, slot.record.data(), slot.recordSize, own.values,
                            own.problems);
        else
            slot.entry.make(slot.call, slot.result, nullptr, 0);
        // What the module wrote is in the entry now, and nowhere else but the cache.
        if (slot.recordSize != 0) std::memset(slot.record.data(), 0, slot.recordSize);
        slot.recordSize = 0;
        // So that keeping an entry seldom waits for a page: looked at every few answers,
        // as where the rooms end is written by each thread that takes one.
        if (++own.made % kPrepareEvery == 0) cache_.prepareAhead();
        if (own.problems.empty()) {
            // Kept for all; one the cache does not keep (a callsign too long, or the cache
            // full) is answered from the entry, and asked again by the next contact of it.
            cache_.insert(slot.entry, slot.hash, own.room);
            slot.ready.store(true, std::memory_order_release);
            return;
        }
        // The reason is kept before the answer, so that a thread that finds the answer
        // and then takes the lock finds the reason too.
        std::string reason = describeProblems(own.problems, "not filled");
        lockSoon(mutex_);
        std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
        asker_.countWarning();
        if (leftOut_.size() >= Asker::kWarnedLimit) leftOut_.clear();
        leftOut_[slot.hash] = std::move(reason);
        cache_.insert(slot.entry, slot.hash, own.room);
        own.unmark(static_cast<std::size_t>(&slot - own.pending));
    }

    // The answer made to `slot`, into own.answer; its lookup's result.
    static int answerFrom(Worker& own, const Pending& slot) {
        if (slot.result <= LookupBufferTooSmall) slot.entry.answer(own.answer);
        return slot.result;
    }

    // Takes the mark away from worker.pending[i] once its answer is made and kept: the
    // others look in the cache again. Called with mutex_ held.
    static void doneAsking(Worker& worker, std::size_t i) {
        Pending& slot = worker.pending[i];
        if (!worker.isAsking(i) || !slot.ready.load(std::memory_order_acquire)) return;
        slot.ready.store(false, std::memory_order_relaxed);
        worker.unmark(i);
    }

    // Takes the marks away from the answers `own` made since it last asked, before it asks
    // again. Called with mutex_ held, by own's thread.
    void doneAskingAll(Worker& own) {
        for (std::size_t i = 0; i < own.pendingCount; ++i) doneAsking(own, i);
        own.pendingCount = 0;
        own.asking.marks = 0;
    }

    // While it lives, the worker has asked and not yet made all the answers; the marks are
    // taken away (under the lock) from those not made by then, as when memory runs out.
    struct Making {
        LogFiller& filler;
        Worker& own;
        bool done = false;
        Making(const Making&) = delete;
        Making& operator=(const Making&) = delete;
        ~Making() {
            if (done) return;
            lockSoon(filler.mutex_);
            std::lock_guard<std::mutex> lock(filler.mutex_, std::adopt_lock);
            for (std::size_t i = 0; i < own.pendingCount; ++i)
                if (!own.pending[i].ready.load(std::memory_order_relaxed)) own.unmark(i);
        }
    };

    // A callsign asked and not yet kept: worker->pending[i]; no worker for none.
    struct Asked {
        Worker* worker = nullptr;
        std::size_t i = 0;
        explicit operator bool() const { return worker != nullptr; }
    };

    // The answer a thread has asked for `call` and not yet kept. Called with mutex_ held.
    Asked askerOf(std::string_view call, std::uint64_t hash) const {
        const auto key = static_cast<std::uint32_t>(hash);
        for (std::size_t w = 0; w < workerCount_; ++w) {
            Worker& other = workers_[w];
            const Worker::Asking& asking = other.asking;
            if (asking.marks == 0) continue;
            for (std::size_t i = 0; i < kBatch; ++i)
                if (((asking.marks >> i) & 1u) != 0 && asking.hashes[i] == key &&
                    other.pending[i].hash == hash && other.pending[i].call == call)
                    return {&other, i};
        }
        return {};
    }

    // Where a message is about, "log.adi:12: DL1ABC", put together only for one. Small
    // enough for an Asker::Where to hold without allocating.
    struct Where {
        const LogFiller* filler;
        const adif::Unit* unit;
        const std::string* call;
        std::string operator()() const { return filler->about(*unit, *call); }
    };

    // Asks the module for slot.call, leaving its result in slot.result and a record found
    // in slot.record[0, recordSize). Called by one thread at a time.
    int ask(Pending& slot) {
        ++asked_;
        const Where where{this, slot.unit, &slot.call};
        const Asker::Where said = std::cref(where);
        asking_ = slot.ordinal;
        const std::size_t before = messages_.size();
        const int result = asker_.ask(slot.call, said);
        // What the asker said of an answer that ends the run is said whatever comes after.
        if (result > LookupBufferTooSmall && messages_.size() > before)
            messages_.back().ends = true;
        slot.result = result;
        slot.recordSize = 0;
        if (result == LookupFound) {
            ++found_;
            const std::string_view bytes = asker_.bytes();
            if (slot.record.size() < bytes.size()) slot.record.resize(bytes.size());
            if (!bytes.empty()) std::memcpy(slot.record.data(), bytes.data(), bytes.size());
            slot.recordSize = bytes.size();
        } else if (result == LookupNoContext || result == LookupBufferTooSmall) {
            asker_.countWarning();
        }
        return result;
    }

    // ", 3 warnings" for the summary, when there were any.
    std::string warningCount() const {
        const unsigned long count = asker_.warnings();
        if (count == 0) return {};
        return ", " + std::to_string(count) + (count == 1 ? " warning" : " warnings");
    }

    static std::size_t contactLine(const adif::Unit& unit) {
        for (const adif::Field& field : unit.fields)
            if (adif::sameName(unit.name(field), "CALL")) return field.tag;
        return 0;
    }

    // What the asker says, with mutex_ held: at once on one thread; else kept, to be said
    // in the order of the contacts it is about.
    void warn(const std::string& message) {
        if (inOrder_) {
            endProgress(0);
            complain(program_, message);
            return;
        }
        messages_.push_back({asking_, 0, false, false, message});
    }

    // Tells of the warning about the callsign `call` (of `hash`) at `unit`, whose answer
    // is warned about: once a callsign on each thread, its first contact there, which is
    // its first in the log on one of them; said once, at the first in the log.
    void tellWarning(Worker& own, std::uint64_t ordinal, const adif::Unit& unit,
                     std::string_view call, std::uint64_t hash) {
        if (own.warned.size() >= Asker::kWarnedLimit) own.warned.clear();
        if (!own.warned.insert(hash)) return;
        lockSoon(mutex_);
        std::lock_guard<std::mutex> lock(mutex_, std::adopt_lock);
        // Said already, at an earlier contact: every contact before it was handled then.
        if (said(hash)) return;
        const int result = own.answer.result;
        std::string_view reason;
        if (result == LookupNoContext || result == LookupBufferTooSmall) {
            reason = Asker::reason(result);
        } else {
            const auto left = leftOut_.find(hash);
            if (left == leftOut_.end()) return;  // the list started again
            reason = left->second;
        }
        std::string text = about(unit, call);
        text.append(": ").append(reason);
        messages_.push_back({ordinal, hash, true, false, std::move(text)});
        if (inOrder_) sayBefore(ordinal + 1);
    }

    // Says the messages kept about the contacts before `ordinal` in their order, a
    // warning about a callsign only the first time. Called with mutex_ held.
    void sayBefore(std::uint64_t ordinal) {
        if (messages_.empty()) return;
        auto end =
            std::stable_partition(messages_.begin(), messages_.end(),
                                  [ordinal](const Message& m) { return m.ordinal < ordinal; });
        std::stable_sort(messages_.begin(), end,
                         [](const Message& a, const Message& b) { return a.ordinal < b.ordinal; });
        for (auto m = messages_.begin(); m != end; ++m) {
            if (m->once) {
                if (said(m->call)) continue;
                // The list starts again with the one before kept: a warning that waits
                // while it does is still said once.
                if (warnedOnce_.size() >= Asker::kWarnedLimit) {
                    warnedBefore_ = std::move(warnedOnce_);
                    warnedOnce_.clear();
                }
                warnedOnce_.insert(m->call);
                // Said: a contact after this one needs no reason any more.
                leftOut_.erase(m->call);
            }
            endProgress(0);
            complain(program_, m->text);
        }
        messages_.erase(messages_.begin(), end);
    }

    // The warning about the callsign of `hash` was said, since the list of them last
    // started again or before. Called with mutex_ held.
    bool said(std::uint64_t hash) const {
        return warnedOnce_.contains(hash) || warnedBefore_.contains(hash);
    }

    // "log.adi:12: DL1ABC", for a message about the contact `unit` with callsign `call`.
    std::string about(const adif::Unit& unit, std::string_view call) const {
        return name_ + ":" + std::to_string(unit.lineAt(contactLine(unit))) + ": " +
               shownCallsign(call);
    }

    // A line of progress on a terminal, for a run that takes more than a second.
    void showProgress() {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - started_ < std::chrono::seconds(1) ||
            (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(250)))
            return;
        lastProgress_ = now;
        progressShown_ = true;
        unsigned long contacts = 0;
        for (std::size_t i = 0; i < workerCount_; ++i)
            contacts += workers_[i].contacts.load(std::memory_order_relaxed);
        std::fprintf(stderr, "\r%s: %lu contacts done", program_, contacts);
        std::fflush(stderr);
    }

    int endProgress(int status) {
        if (progressShown_) std::fputs("\r\x1b[K", stderr);
        progressShown_ = false;
        return status;
    }

    const char* program_;
    const AdifRun& run_;
    Output& out_;
    std::string name_;
    std::unique_ptr<Worker[]> workers_;
    std::size_t workerCount_ = 0;
    AnswerCache cache_{kCacheLimit};
    // Held to ask the module and to write to standard error; what follows is its.
    std::mutex mutex_;
    Asker asker_;
    // A message about a contact, kept until every contact before it is handled.
    struct Message {
        std::uint64_t ordinal;  // the contact's place in the log
        std::uint64_t call;     // the hash of the callsign of a warning said once
        bool once;              // said once a callsign, at its first contact
        bool ends;              // of an answer that ends the run: said however it ends
        std::string text;
    };
    // With mutex_: the messages kept, the callsigns warned about (since the list last
    // started again, and before that), why each callsign whose answer left fields out
    // did, the contact being asked for, the first contact that ended the run. One thread
    // says its messages at once, which is their order.
    std::vector<Message> messages_;
    HashSet warnedOnce_, warnedBefore_;
    std::unordered_map<std::uint64_t, std::string> leftOut_;
    std::uint64_t asking_ = 0, stoppedAt_ = UINT64_MAX;
    bool inOrder_ = true;
    unsigned long asked_ = 0, found_ = 0;
    int fatal_ = 0;  // the status of an answer that ends the run, such as 70
    // While a unit too large to hold is handled (on the caller's thread), that unit, and
    // whether all of it was written.
    adif::LargeUnit* large_ = nullptr;
    bool largeWritten_ = true;
    int readErrno_ = 0;
    bool terminal_ = false, progressShown_ = false;
    std::chrono::steady_clock::time_point started_, lastProgress_;
};

}  // namespace

int fillStream(const char* program, const AdifRun& run, LookupFn lookup, std::FILE* input,
               Output& out) {
    return LogFiller(program, run, lookup, out).fill(input);
}

}  // namespace callbookhost
