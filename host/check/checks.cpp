/*
 * Puts a callbook module through a set of checks and words what each one found. Subject loads the
 * module when a check first asks for it and keeps it for those that follow. Two wrappers serve
 * most checks: one fetches the lookup function and fails without it, the other also looks up the
 * known callsign and skips when there is no record to compare with. The checks then call the
 * module with chosen arguments and compare its answers and the bytes in the buffer. allChecks
 * holds them in a table, which findCheck searches by name.
 */
#include "checks.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "pages.hpp"
#include "record_reader.hpp"
#include "stack_probe.hpp"
#include "text.hpp"

namespace callbookcheck {

using callbookhost::Module;
using callbookhost::Pages;
using callbookhost::terminalText;

// Loads and binds at the first call only. A failure is remembered as well: with loadError_ set,
// later calls answer nullptr without trying again, until release clears it. The pointer is good
// only while module_ is held.
LookupFn Subject::lookup() {
    if (lookup_ != nullptr || !loadError_.empty()) return lookup_;
    module_ = std::make_unique<Module>(settings_.module);
    lookup_ = module_->valid() ? module_->bind(settings_.binding) : nullptr;
    if (lookup_ == nullptr) loadError_ = module_->error();
    return lookup_;
}

// Forgets the pointer before the module it leads into is unloaded, and the error too, so that the
// next lookup loads afresh. A LookupFn taken earlier must not be called after this.
void Subject::release() {
    lookup_ = nullptr;
    loadError_.clear();
    module_.reset();
}

namespace {

constexpr int kLargeSize = 1 << 16;
// Each is the other with all bits turned over, so a byte the module writes can equal one of them
// but not both.
constexpr unsigned char kPatterns[] = {0xA5, 0x5A};

// A callsign the module does not know: the known one with a suffix.
std::string unknownCall(const Settings& settings) {
    return settings.call + "/X";
}

// A callsign or context for a detail line; a long one by its start and its length.
std::string quoted(const std::string& text) {
    // Up to 40 bytes are shown whole. W1AW followed by 1000 times X is shown as its first 16 bytes
    // and "(1004 bytes)".
    if (text.size() <= 40) return "'" + terminalText(text) + "'";
    return "'" + terminalText(text.substr(0, 16)) + "...' (" + std::to_string(text.size()) +
           " bytes)";
}

Outcome pass(std::string detail) {
    return {Status::Pass, std::move(detail)};
}
Outcome fail(std::string detail) {
    return {Status::Fail, std::move(detail)};
}

// The record the module gives for the known callsign, looked up into a large buffer.
struct Known {
    // Stays -1 when there was no memory for the buffer and no call was made; withRecord then
    // skips, as it does for a failed lookup.
    int result = -1;
    bool terminated = false;
    std::string record;  // with its NUL
    // A record of 44 bytes gives n = 45. It stays 0 unless the call succeeded and left a NUL.
    int n = 0;           // the record's length plus its NUL
};

Known lookUpKnown(Subject& subject, LookupFn fn) {
    Known known;
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return known;
    // A NUL, a separator or the record found in the buffer must be the module's own.
    std::memset(buffer.data(), kPatterns[0], kLargeSize);
    const Settings& s = subject.settings();
    subject.step("the known callsign with a buffer of 65536 bytes");
    known.result = fn(s.context.c_str(), s.call.c_str(), buffer.data(), kLargeSize);
    // The search is bounded by the buffer: a module that leaves no NUL must not lead the check out
    // of it, as strlen would.
    const void* nul = std::memchr(buffer.data(), '\0', kLargeSize);
    known.terminated = nul != nullptr;
    if (known.result == LookupFound && known.terminated) {
        known.n = static_cast<int>(static_cast<const char*>(nul) - buffer.data()) + 1;
        known.record.assign(buffer.data(), static_cast<std::size_t>(known.n));
    }
    return known;
}

// Runs a check that needs LookupCall; fails it when the module cannot be had.
template <Outcome (*check)(Subject&, LookupFn)>
Outcome withLookup(Subject& subject) {
    const LookupFn fn = subject.lookup();
    if (fn == nullptr) return fail(subject.loadError());
    return check(subject, fn);
}

// Runs a check that builds on LookupCall and the known callsign's record; skips it when
// there is no record (the found check says why).
template <Outcome (*check)(Subject&, LookupFn, const Known&)>
Outcome withRecord(Subject& subject) {
    const LookupFn fn = subject.lookup();
    if (fn == nullptr) return fail(subject.loadError());
    // Looked up anew for each check, so a check works when run alone, without the found check
    // before it.
    const Known known = lookUpKnown(subject, fn);
    if (known.result != LookupFound || !known.terminated)
        return {Status::Skip,
                "needs a record for " + quoted(subject.settings().call) + " (see the found check)"};
    return check(subject, fn, known);
}

// A buffer of `size` usable bytes filled with a pattern, to see what a call changed.
class Watched {
  public:
    explicit Watched(std::size_t size) : size_(size) { ok_ = pages_.allocate(size); }
    bool ok() const { return ok_; }
    char* data() { return pages_.data(); }
    void fill(unsigned char pattern) {
        pattern_ = pattern;
        std::memset(pages_.data(), pattern, size_);
    }
    // The first byte at or after `from` that is not the pattern, or -1.
    long firstChanged(std::size_t from) const {
        // A byte overwritten with the pattern's own value goes unseen here; that is why
        // checkUntouched makes each call with two patterns.
        for (std::size_t i = from; i < size_; ++i)
            if (static_cast<unsigned char>(pages_.data()[i]) != pattern_)
                return static_cast<long>(i);
        return -1;
    }

  private:
    Pages pages_;
    std::size_t size_;
    unsigned char pattern_ = 0;
    bool ok_ = false;
};

std::string answered(const std::string& what, int result, int expected) {
    return what + " answered " + std::to_string(result) + ", not " + std::to_string(expected);
}

// ---- the checks ----

Outcome checkExports(Subject& subject) {
    if (subject.lookup() == nullptr) return fail(subject.loadError());
#if defined(_WIN32)
    Module& module = *subject.module();
    // Bound by the plain name, whatever binding the settings ask for, as the entry the other two
    // are compared with.
    const LookupFn plain = module.bind(Binding::Plain);
    if (plain == nullptr) return fail("LookupCall does not bind by its plain name");
    std::string missing;
    std::string different;
    for (Binding other : {Binding::Decorated, Binding::Ordinal}) {
        const LookupFn fn = module.bind(other);
        const std::string name = callbookhost::bindingName(other);
        if (fn == nullptr)
            missing += (missing.empty() ? "" : " and ") + name;
        else if (fn != plain)
            different += (different.empty() ? "" : " and ") + name;
    }
    // Another entry is a failure and a missing one just a note; when there are both, the failure
    // is reported.
    if (!different.empty()) return fail(different + " lead to another entry than LookupCall");
    if (!missing.empty())
        return {Status::Note, "LookupCall binds by its plain name; the module has no " + missing};
    return pass("LookupCall, " + callbookhost::bindingName(Binding::Decorated) +
                " and ordinal 1 lead to one entry");
#else
    return pass("LookupCall binds by its plain name");
#endif
}

Outcome checkFound(Subject& subject, LookupFn fn) {
    const Known known = lookUpKnown(subject, fn);
    const std::string call = quoted(subject.settings().call);
    if (known.result != LookupFound)
        return fail(answered(call + " with a buffer of 65536 bytes", known.result, 0));
    if (!known.terminated) return fail("no NUL within the 65536 bytes of the buffer");

    const callbookhost::Record record =
        callbookhost::readRecord(known.record.data(), known.record.size());
    // n = 1 is the NUL alone. Tested first, as record[0] would then be that NUL and give the less
    // fitting message below.
    if (known.n == 1) return fail("the record is empty");
    if (!record.leading.empty() || known.record[0] != CallbookFieldSeparator)
        return fail("the record does not begin with a separator (0x01)");
    int previous = -1;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const callbookhost::RecordField& field = record.fields[i];
        const std::string where = "field " + std::to_string(i + 1);
        if (field.code < 0) return fail(where + ": a separator with no code before the NUL");
        // Tested ahead of the order, or two separators in a row could be reported as a code out of
        // place.
        if (field.code == CallbookFieldSeparator)
            return fail(where + ": two separators in a row (0x01 as a code)");
        // Equal counts as wrong too, so a code given twice is refused: 5 after 5 fails, 6 after 5
        // passes.
        if (field.code <= previous)
            return fail(where + ": code " + std::to_string(field.code) + " after " +
                        std::to_string(previous) + ", not ascending");
        previous = field.code;
        if (field.code == CallbookFieldCallsign && field.text != subject.settings().call)
            return fail("the callsign field holds " + quoted(std::string(field.text)) +
                        ", not the callsign asked");
    }
    return pass("record of " + std::to_string(known.n - 1) + " bytes and its NUL, " +
                std::to_string(record.fields.size()) + " fields in ascending code order");
}

// n counts the NUL, and bufferSize has to be strictly larger than n. For a record of 44 bytes n is
// 45: 45, 44, 0, -1 and INT_MIN are to be refused, 46 accepted.
Outcome checkSizeRule(Subject& subject, LookupFn fn, const Known& known) {
    const Settings& s = subject.settings();
    Pages buffer;
    if (!buffer.allocate(static_cast<std::size_t>(known.n) + 64)) return fail("out of memory");
    const int n = known.n;
    // The negative sizes find a comparison done unsigned, where -1 is 4294967295, and INT_MIN one
    // that subtracts first, as INT_MIN - 1 may wrap to INT_MAX.
    const struct {
        int size;
        int expected;
    } cases[] = {{n, LookupBufferTooSmall},     {n + 1, LookupFound},
                 {n - 1, LookupBufferTooSmall}, {0, LookupBufferTooSmall},
                 {-1, LookupBufferTooSmall},    {INT_MIN, LookupBufferTooSmall}};
    std::string wrong;
    for (const auto& c : cases) {
        subject.step("bufferSize " + std::to_string(c.size));
        std::memset(buffer.data(), kPatterns[0], buffer.size());
        const int result = fn(s.context.c_str(), s.call.c_str(), buffer.data(), c.size);
        if (result != c.expected && wrong.empty())
            wrong = answered("bufferSize " + std::to_string(c.size), result, c.expected);
        if (result == LookupFound && wrong.empty() &&
            std::memcmp(buffer.data(), known.record.data(), known.record.size()) != 0)
            wrong =
                "bufferSize " + std::to_string(c.size) + " gets other bytes than a large buffer";
    }
    if (!wrong.empty())
        return fail(wrong + " (n = " + std::to_string(n) + ", the record and its NUL)");
    return pass("n = " + std::to_string(n) + ": n and below refused, n + 1 accepted");
}

// Runs eight kinds of call, each with both patterns. Whether an answer is the right one is not
// judged here; checkOrder and checkSizeRule do that.
Outcome checkUntouched(Subject& subject, LookupFn fn, const Known& known) {
    const Settings& s = subject.settings();
    const int n = known.n;
    const int size = n + 4096;
    Watched buffer(static_cast<std::size_t>(size));
    if (!buffer.ok()) return fail("out of memory");
    const std::string unknown = unknownCall(s);
    const struct {
        const char* what;
        const char* context;
        const char* call;
        int size;
    } calls[] = {
        {"an unknown callsign", s.context.c_str(), unknown.c_str(), size},
        {"an empty context", "", s.call.c_str(), size},
        {"bufferSize n", s.context.c_str(), s.call.c_str(), n},
        {"bufferSize 0", s.context.c_str(), s.call.c_str(), 0},
        {"bufferSize -1", s.context.c_str(), s.call.c_str(), -1},
        {"an unknown callsign and bufferSize 0", s.context.c_str(), unknown.c_str(), 0},
        {"bufferSize n + 1", s.context.c_str(), s.call.c_str(), n + 1},
        {"a large buffer", s.context.c_str(), s.call.c_str(), size},
    };
    for (const auto& c : calls) {
        for (unsigned char pattern : kPatterns) {
            buffer.fill(pattern);
            subject.step(c.what);
            // Writable copies of the strings, to see that the module only reads them.
            std::string context = c.context, call = c.call;
            const int result = fn(&context[0], &call[0], buffer.data(), c.size);
            if (context != c.context || call != c.call)
                return fail(std::string(c.what) + ": the module changed the " +
                            (call != c.call ? "callsign" : "context") + " string it was given");
            // A success may write the record and its NUL, a failure nothing at all.
            const std::size_t allowed = result == LookupFound ? static_cast<std::size_t>(n) : 0;
            const long changed = buffer.firstChanged(allowed);
            if (changed >= 0)
                return fail(std::string(c.what) + " (answered " + std::to_string(result) +
                            ") changed byte " + std::to_string(changed) +
                            (result == LookupFound ? ", past the record and its NUL" : ""));
        }
    }
    return pass("failing calls leave the buffer as it was; a success writes n bytes only");
}

// Each case has two or three things wrong at once, and the answer shows which the module tested
// first. With an empty context and bufferSize 0, an answer of 3 would mean the size came before
// the context.
Outcome checkOrder(Subject& subject, LookupFn fn) {
    const Settings& s = subject.settings();
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    const std::string unknown = unknownCall(s);
    const struct {
        const char* what;
        const char* context;
        const char* call;
        int size;
        int expected;
    } cases[] = {
        {"an empty context, an unknown callsign and bufferSize 0", "", unknown.c_str(), 0,
         LookupNoContext},
        {"an empty context, the known callsign and bufferSize 0", "", s.call.c_str(), 0,
         LookupNoContext},
        {"an unknown callsign and bufferSize 0", s.context.c_str(), unknown.c_str(), 0,
         LookupNotFound},
        {"an unknown callsign and bufferSize -1", s.context.c_str(), unknown.c_str(), -1,
         LookupNotFound},
    };
    for (const auto& c : cases) {
        subject.step(c.what);
        const int result = fn(c.context, c.call, buffer.data(), c.size);
        if (result != c.expected) return fail(answered(c.what, result, c.expected));
    }
    return pass("the context is tested first, then the callsign, then the size");
}

Outcome checkExactMatch(Subject& subject, LookupFn fn) {
    const Settings& s = subject.settings();
    std::vector<std::string> variants;
    std::string lower = s.call;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // A callsign without capitals is its own lower case; as a variant it would be the known
    // callsign and rightly be found.
    if (lower != s.call) variants.push_back(lower);
    variants.push_back(" " + s.call);
    variants.push_back(s.call + " ");
    variants.push_back(s.call + "/P");
    // For an empty callsign size() - 1 would wrap; there is nothing to shorten then.
    if (!s.call.empty()) variants.push_back(s.call.substr(0, s.call.size() - 1));
    variants.push_back("");
    variants.push_back(s.call + std::string(1000, 'X'));  // longer than any fixed copy
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    for (const std::string& variant : variants) {
        subject.step("the callsign " + quoted(variant));
        const int result = fn(s.context.c_str(), variant.c_str(), buffer.data(), kLargeSize);
        if (result != LookupNotFound) return fail(answered(quoted(variant), result, 1));
    }
    return pass(std::to_string(variants.size()) +
                " near misses (case, blanks, suffix, shorter, empty, long) are not found");
}

// A copy of `text` and its NUL whose NUL is the last byte before a no-access page.
const char* atPageEnd(Pages& pages, const std::string& text) {
    // For W1AW, 4 bytes and a NUL, the copy starts at end - 5 and its NUL is at end - 1. Reading
    // one byte more touches the no-access page and faults.
    char* at = pages.end() - text.size() - 1;
    std::memcpy(at, text.c_str(), text.size() + 1);
    return at;
}

// Lets the processor find wrong reads and writes: a module that goes a byte too far faults at once
// instead of giving an answer to compare. That is why each step is named before its call, which
// may not return.
Outcome checkBoundedReads(Subject& subject, LookupFn fn, const Known& known) {
    const Settings& s = subject.settings();
    Pages call, context, buffer, exact;
    if (!call.allocate(1, true) || !context.allocate(1, true) || !buffer.allocate(kLargeSize) ||
        !exact.allocate(static_cast<std::size_t>(known.n), true))
        return fail("cannot set up guard pages");
    // One character shorter than the callsign: a module comparing by the length of its own key
    // would read on past the NUL.
    const std::string prefix = s.call.substr(0, s.call.empty() ? 0 : s.call.size() - 1);
    const struct {
        std::string what;
        std::string context;
        std::string call;
        int expected;
    } cases[] = {
        {"the known callsign ending at a no-access page", s.context, s.call, LookupFound},
        {"a prefix of the callsign ending at a no-access page", s.context, prefix, LookupNotFound},
        {"an empty callsign at a no-access page", s.context, "", LookupNotFound},
        {"a one-byte context ending at a no-access page", "x", s.call, LookupFound},
        {"an empty context at a no-access page", "", s.call, LookupNoContext},
    };
    for (const auto& c : cases) {
        subject.step(c.what);
        const int result =
            fn(atPageEnd(context, c.context), atPageEnd(call, c.call), buffer.data(), kLargeSize);
        if (result != c.expected) return fail(answered(c.what, result, c.expected));
    }
    // Exactly n writable bytes before a no-access page, and bufferSize n + 1: a correct
    // provider writes n bytes and never the one it was promised but does not need.
    char* tight = exact.end() - known.n;
    // A module that clears the whole announced buffer before it writes faults here.
    subject.step("n writable bytes before a no-access page and bufferSize n + 1");
    const int result = fn(s.context.c_str(), s.call.c_str(), tight, known.n + 1);
    if (result != LookupFound)
        return fail(answered("bufferSize n + 1 before a no-access page", result, 0));
    // The record has to be complete too: a module that stops short of the NUL would not fault, but
    // is caught by this comparison.
    if (std::memcmp(tight, known.record.data(), static_cast<std::size_t>(known.n)) != 0)
        return fail("the record written before a no-access page differs");
    return pass("reads stop at each NUL; a success writes no byte past n");
}

// Collects three answers without judging them. A module may crash on any of these calls, so the
// step is named before each.
Outcome checkNullPointers(Subject& subject, LookupFn fn, const Known& known) {
    const Settings& s = subject.settings();
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    std::string answers;
    subject.step("a null context");
    answers +=
        "null context: " + std::to_string(fn(nullptr, s.call.c_str(), buffer.data(), kLargeSize));
    subject.step("a null callsign");
    answers +=
        "; null call: " + std::to_string(fn(s.context.c_str(), nullptr, buffer.data(), kLargeSize));
    subject.step("a null buffer");
    // n + 1 is a size that is accepted, so the size test does not keep the module from the null
    // buffer.
    answers += "; null buffer: " +
               std::to_string(fn(s.context.c_str(), s.call.c_str(), nullptr, known.n + 1));
    return {Status::Note, answers + " (the contract leaves null pointers to the provider)"};
}

// One round of mixed calls into `buffer`, each answer and the buffer checked; the first
// wrong answer, or empty.
std::string mixedRound(LookupFn fn, const Settings& s, const Known& known, Watched& buffer,
                       int size, const std::string& unknown) {
    // size has to be larger than n, or the first call is refused; the callers pass n + 256 and n +
    // 64 or more.
    buffer.fill(0xA5);
    int result = fn(s.context.c_str(), s.call.c_str(), buffer.data(), size);
    if (result != LookupFound) return answered("the known callsign", result, 0);
    if (std::memcmp(buffer.data(), known.record.data(), known.record.size()) != 0)
        return "the record's bytes differ from the first answer";
    if (buffer.firstChanged(known.record.size()) >= 0) return "a byte past the record was written";
    // One fill serves the three failing calls that follow: none of them may write, so a single
    // look at the end covers all three.
    buffer.fill(0xA5);
    if ((result = fn(s.context.c_str(), unknown.c_str(), buffer.data(), size)) != LookupNotFound)
        return answered("an unknown callsign", result, 1);
    if ((result = fn("", s.call.c_str(), buffer.data(), size)) != LookupNoContext)
        return answered("an empty context", result, 2);
    if ((result = fn(s.context.c_str(), s.call.c_str(), buffer.data(), known.n)) !=
        LookupBufferTooSmall)
        return answered("bufferSize n", result, 3);
    if (buffer.firstChanged(0) >= 0) return "a failing call wrote into the buffer";
    return {};
}

// 2000 rounds of mixedRound make 8000 calls, ended early by the first wrong round. A module that
// carries something over from one call to the next can show it here as a changed answer.
Outcome checkRepeat(Subject& subject, LookupFn fn, const Known& known) {
    constexpr int kRounds = 2000;
    const int size = known.n + 256;
    Watched buffer(static_cast<std::size_t>(size));
    if (!buffer.ok()) return fail("out of memory");
    const std::string unknown = unknownCall(subject.settings());
    subject.step("repeated calls");
    for (int round = 0; round < kRounds; ++round) {
        const std::string wrong = mixedRound(fn, subject.settings(), known, buffer, size, unknown);
        if (!wrong.empty()) return fail("round " + std::to_string(round + 1) + ": " + wrong);
    }
    return pass(std::to_string(kRounds) + " rounds of 4 calls answered alike");
}

// Runs mixedRound in s.threads threads at once, each with a buffer of its own, so a mistake that
// checkRepeat does not see points to state the module shares between its callers.
Outcome checkThreads(Subject& subject, LookupFn fn, const Known& known) {
    const Settings& s = subject.settings();
    constexpr int kRounds = 2000;
    const std::string unknown = unknownCall(s);
    // Holds the threads back until all are created; without it the first could be done before the
    // last had started.
    std::atomic<bool> go{false};
    std::atomic<int> wrongRounds{0};
    // One place per thread, so no lock is needed to write it; sized before the threads start, as
    // growing would move the strings under them.
    std::vector<std::string> firstWrong(static_cast<std::size_t>(s.threads));
    std::vector<std::thread> threads;
    subject.step(std::to_string(s.threads) + " threads of mixed calls");
    for (int t = 0; t < s.threads; ++t) {
        // t is copied, because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            // Buffers of different sizes, so that no two threads' calls look the same.
            const int size = known.n + 64 + t;
            Watched buffer(static_cast<std::size_t>(size));
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const std::string wrong = mixedRound(fn, s, known, buffer, size, unknown);
                if (wrong.empty()) continue;
                ++wrongRounds;
                std::string& first = firstWrong[static_cast<std::size_t>(t)];
                if (first.empty()) first = wrong;
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    if (wrongRounds.load() > 0) {
        std::string first;
        for (std::size_t t = 0; t < firstWrong.size() && first.empty(); ++t)
            if (!firstWrong[t].empty())
                first = "thread " + std::to_string(t + 1) + ": " + firstWrong[t];
        return fail(std::to_string(wrongRounds.load()) + " of " +
                    std::to_string(kRounds * s.threads) + " rounds went wrong (" + first + ")");
    }
    return pass(std::to_string(s.threads) + " threads, " + std::to_string(kRounds) +
                " rounds each, every answer and byte right");
}

// Calls through the probe, which reports how many bytes the callee took off the stack and which
// registers it changed. Four arguments of 4 bytes make the 16 a stdcall function removes; cdecl
// leaves them, so 0 is right.
Outcome checkConvention(Subject& subject) {
#if defined(ORLIX_HAVE_STACK_PROBE)
    const LookupFn fn = subject.lookup();
    if (fn == nullptr) return fail(subject.loadError());
    const Settings& s = subject.settings();
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    const std::string unknown = unknownCall(s);
    // Both a found and an unknown callsign, as the module may return by different ways for them.
    for (const std::string* call : {&s.call, &unknown}) {
        int removed = -1, clobbered = -1;
        subject.step("a call through the stack probe");
        orlixCallMeasuringStack(fn, s.context.c_str(), call->c_str(), buffer.data(), kLargeSize,
                                &removed, &clobbered);
        if (removed != 0)
            return fail("the callee removed " + std::to_string(removed) +
                        " bytes of arguments (stdcall removes 16); under cdecl the caller does");
        if (clobbered != 0) {
            std::string registers;
            // In the order of the bits: clobbered = 5 has bits 0 and 2 set and gives "ebx, edi".
            const char* names[] = {"ebx", "esi", "edi"};
            for (int bit = 0; bit < 3; ++bit)
                if (clobbered & (1 << bit))
                    registers += std::string(registers.empty() ? "" : ", ") + names[bit];
            return fail("the callee did not preserve " + registers + ", which cdecl requires");
        }
    }
    return pass(
        "the callee leaves its 16 bytes of arguments to the caller and keeps ebx, esi, edi");
#else
    (void)subject;
    return {Status::Skip, "only 32-bit Windows has a convention to get wrong"};
#endif
}

Outcome checkReload(Subject& subject) {
    // The subject's own hold on the module goes first; with it the rounds below would not be real
    // loads, and the module would still be loaded at the end. A check that runs afterwards loads
    // it again through lookup.
    subject.release();
    const Settings& s = subject.settings();
    constexpr int kRounds = 50;
    std::string first;
    const std::string unknown = unknownCall(s);
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    for (int round = 0; round < kRounds; ++round) {
        subject.step("load " + std::to_string(round + 1));
        // Declared inside the loop, so each round ends with its Module destroyed; fn must not be
        // used beyond the round.
        Module module(s.module);
        const LookupFn fn = module.valid() ? module.bind(s.binding) : nullptr;
        if (fn == nullptr) return fail("load " + std::to_string(round + 1) + ": " + module.error());
        // Zeroed so that the record of the round before cannot pass for this one's, and so that a
        // record written without its NUL still ends at one in the string built below.
        std::memset(buffer.data(), 0, static_cast<std::size_t>(kLargeSize));
        const int result = fn(s.context.c_str(), s.call.c_str(), buffer.data(), kLargeSize);
        // The answer's number and, on success, the record's text in one string, so that one
        // comparison covers both.
        const std::string answer =
            std::to_string(result) + (result == LookupFound ? std::string(buffer.data()) : "");
        if (round == 0) first = answer;
        if (answer != first)
            return fail("load " + std::to_string(round + 1) + " answers otherwise than the first");
        const int missing = fn(s.context.c_str(), unknown.c_str(), buffer.data(), kLargeSize);
        if (missing != LookupNotFound)
            return fail(answered("load " + std::to_string(round + 1) + ": an unknown callsign",
                                 missing, 1));
    }
    if (callbookhost::moduleStillLoaded(s.module))
        return fail("the module is still loaded after its last unload");
    return pass(std::to_string(kRounds) + " loads answered alike; unloaded after the last");
}

Outcome checkSpeed(Subject& subject, LookupFn fn, const Known& known) {
    const Settings& s = subject.settings();
    Pages buffer;
    if (!buffer.allocate(static_cast<std::size_t>(known.n) + 1)) return fail("out of memory");
    using Clock = std::chrono::steady_clock;
    // The clock is read around the whole batch and not around each call, which spreads the cost of
    // reading it over the batch. The result is in nanoseconds.
    auto timeBatch = [&](int calls) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            fn(s.context.c_str(), s.call.c_str(), buffer.data(), known.n + 1);
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    subject.step("timed calls");
    // Batches long enough to time (at least 0.2 ms, at most 2000 calls), 21 of them or
    // as many as fit in about a second for a slow provider.
    int batch = 1;
    while (batch < 2000 && timeBatch(batch) < 2e5) batch *= 2;
    // With calls of 1000 ns the doubling above stops at 256: 128 calls take 0.128 ms, 256 take
    // 0.256 ms.
    std::vector<double> perCall;
    double spent = 0;
    // At least 3 batches are timed however slow they are, then more until there are 21 or a second
    // (1e9 ns) is spent.
    while (perCall.size() < 21 && (perCall.size() < 3 || spent < 1e9)) {
        const double took = timeBatch(batch);
        spent += took;
        perCall.push_back(took / batch);
    }
    std::sort(perCall.begin(), perCall.end());
    char text[64];
    // The middle of the sorted times, index 10 of 21, which a few batches slowed by other work do
    // not move as they would a mean.
    std::snprintf(text, sizeof text, "median %.1f ns per found call", perCall[perCall.size() / 2]);
    return {Status::Note, text};
}

// There is nothing left to test: withLookup has loaded and bound the module, or failed, before
// this runs.
Outcome checkLoads(Subject&, LookupFn) {
    return pass("loaded and bound");
}

}  // namespace

// Built at the first call and kept to the end of the program, so the pointers findCheck gives stay
// good. Each entry holds a function taking only the Subject; withLookup and withRecord turn the
// checks with more parameters into such functions.
const std::vector<Check>& allChecks() {
    static const std::vector<Check> checks = {
        {"exports", "LookupCall binds by name; on Windows the decorated name and ordinal 1 too",
         false, checkExports},
        {"found", "the known callsign is found and its record is well formed", false,
         withLookup<checkFound>},
        {"size-rule",
         "bufferSize n (record and NUL) is refused, n + 1 accepted, 0 and below refused", false,
         withRecord<checkSizeRule>},
        {"untouched", "failing calls leave the buffer alone; a success writes n bytes only", false,
         withRecord<checkUntouched>},
        {"order", "an empty context wins over everything, an unknown callsign over the size", false,
         withLookup<checkOrder>},
        {"exact-match",
         "near misses of the callsign (case, blanks, suffix, shorter, empty, long) are not found",
         false, withLookup<checkExactMatch>},
        {"bounded-reads",
         "no byte is read past a NUL or written past n, proven with no-access pages", false,
         withRecord<checkBoundedReads>},
        {"null-pointers",
         "what null context, call and buffer do (a note: the contract leaves them open)", true,
         withRecord<checkNullPointers>},
        {"repeat", "thousands of calls answer alike", false, withRecord<checkRepeat>},
        {"threads", "threads calling at once each get every answer and byte right", false,
         withRecord<checkThreads>},
        {"convention", "the callee leaves its arguments to the caller (cdecl; 32-bit Windows)",
         false, checkConvention},
        {"reload", "load, call and unload many times answer alike; the module is gone after", false,
         checkReload},
        {"speed", "median time of a found call (a note)", false, withRecord<checkSpeed>},
    };
    return checks;
}

// Kept out of allChecks, so findCheck does not find "load" by its name.
const Check& loadCheck() {
    static const Check check = {"load", "the module loads and LookupCall binds", false,
                                withLookup<checkLoads>};
    return check;
}

// The comparison is exact and minds case; nullptr when no check has the name.
const Check* findCheck(const std::string& name) {
    for (const Check& check : allChecks())
        if (name == check.name) return &check;
    return nullptr;
}

// parseStatus reads these words back. A value outside the enumeration is called fail, so it cannot
// pass for a success.
const char* statusWord(Status status) {
    switch (status) {
        case Status::Pass:
            return "pass";
        case Status::Fail:
            return "fail";
        case Status::Note:
            return "note";
        case Status::Skip:
            return "skip";
    }
    return "fail";
}

// Compares with statusWord's own words, so the two cannot drift apart; a status added to the
// enumeration has to join this list. status is left alone when the word is unknown.
bool parseStatus(const std::string& word, Status& status) {
    for (Status each : {Status::Pass, Status::Fail, Status::Note, Status::Skip}) {
        if (word == statusWord(each)) {
            status = each;
            return true;
        }
    }
    return false;
}

}  // namespace callbookcheck
