// Many calls: repeated, from threads at once, across reloads, and timed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "checks/themes.hpp"
#include "helpers.hpp"
#include "inputs.hpp"

namespace callbookcheck {
namespace {

using callbookhost::Module;
using callbookhost::Pages;

// At least this many calls in repeat, a million being milliseconds in process.
constexpr int kRepeatCalls = 1000000;
// The threads check's rounds: at least this many, and for at least this long.
constexpr int kThreadRounds = 300;
constexpr int kLeastThreadRounds = 2;
constexpr int kThreadMilliseconds = 300;

// The kinds of call the repeat and threads checks make, each answer and every byte of the
// buffer checked.
enum class Kind { Known, Unknown, NoContext, TooSmall, NearMiss };
constexpr Kind kKinds[] = {Kind::Known, Kind::Unknown, Kind::NoContext, Kind::TooSmall,
                           Kind::NearMiss};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);

// The callsigns a run of calls uses: the known one, the unknown one, and near misses (each
// byte of the known one changed in turn).
struct Callsigns {
    explicit Callsigns(const Settings& s) : known(s.call), unknown(unknownCall(s)) {
        for (std::size_t at = 0; at < known.size(); ++at) {
            std::string miss = known;
            miss[at] = static_cast<char>(miss[at] == 'Q' ? 'Z' : 'Q');
            misses.push_back(miss);
        }
        if (misses.empty()) misses.push_back(unknown);
    }
    std::string known, unknown;
    std::vector<std::string> misses;
};

// One call of `kind` into `buffer`, its answer and every byte checked against `record`
// (with its NUL); what went wrong, or empty.
std::string oneCall(Subject& subject, LookupFn fn, Kind kind, const Callsigns& calls,
                    const std::string& record, Watched& buffer, int turn) {
    const Settings& s = subject.settings();
    const int size = static_cast<int>(buffer.size());
    const int n = static_cast<int>(record.size());
    bool changed = false;
    buffer.fill(0xA5);
    int result = 0;
    switch (kind) {
        case Kind::Known:
            result = subject.call(fn, s.context.c_str(), calls.known.c_str(), buffer.data(), size);
            if (result != LookupFound) return answered("the known callsign", result, 0);
            if (std::memcmp(buffer.data(), record.data(), record.size()) != 0)
                return "the record's bytes differ from the first answer";
            buffer.firstChanged(record.size(), changed);
            return changed ? "a byte past the record was written" : "";
        case Kind::Unknown:
            result =
                subject.call(fn, s.context.c_str(), calls.unknown.c_str(), buffer.data(), size);
            if (result != LookupNotFound)
                return answered("the unknown callsign " + quoted(calls.unknown), result, 1);
            break;
        case Kind::NoContext:
            result = subject.call(fn, "", calls.known.c_str(), buffer.data(), size);
            if (result != LookupNoContext) return answered("an empty context", result, 2);
            break;
        case Kind::TooSmall:
            result = subject.call(fn, s.context.c_str(), calls.known.c_str(), buffer.data(), n);
            if (result != LookupBufferTooSmall) return answered("bufferSize n", result, 3);
            break;
        case Kind::NearMiss: {
            const std::string& miss =
                calls.misses[static_cast<std::size_t>(turn) % calls.misses.size()];
            result = subject.call(fn, s.context.c_str(), miss.c_str(), buffer.data(), size);
            if (result != LookupNotFound)
                return answered("the callsign " + quoted(miss), result, 1);
            break;
        }
    }
    buffer.firstChanged(0, changed);
    return changed ? "a failing call wrote into the buffer" : "";
}

Outcome checkRepeat(Subject& subject, const Known& known) {
    Watched buffer(static_cast<std::size_t>(known.n) + 256);
    if (!buffer.ok()) return fail("out of memory");
    const Callsigns calls(subject.settings());
    const LookupFn fn = subject.lookup();
    const Budget budget(subject.settings());
    subject.step("repeated calls");
    long made = 0;
    bool cut = false;
    while (made < kRepeatCalls) {
        // A slow provider gets as many as fit in the time.
        if (made > 0 && made % 16 == 0 && budget.over()) {
            cut = true;
            break;
        }
        const Kind kind = kKinds[made % kKindCount];
        const std::string wrong = oneCall(subject, fn, kind, calls, known.record, buffer,
                                          static_cast<int>(made / kKindCount));
        ++made;
        if (!wrong.empty()) return fail("call " + std::to_string(made) + ": " + wrong);
    }
    return pass(std::to_string(made) + " calls of 5 kinds answered alike" +
                (cut ? " (as many as fit in a quarter of --timeout)" : ""));
}

// Where all the threads wait for the last, so that the calls of a round start together;
// the last to come decides whether another round follows.
class StartLine {
  public:
    explicit StartLine(int count) : count_(count) {}
    // True while the rounds go on; `more` is asked of the last thread to come.
    template <typename More>
    bool cross(More more) {
        const unsigned generation = generation_.load();
        if (waiting_.fetch_add(1) + 1 == count_) {
            waiting_ = 0;
            going_ = more();
            generation_.fetch_add(1);
        } else {
            while (generation_.load() == generation) std::this_thread::yield();
        }
        return going_.load();
    }

  private:
    const int count_;
    std::atomic<int> waiting_{0};
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> going_{true};
};

// The threads start together in a process that has not called the module yet, so that a
// provider that sets itself up on its first call does so under the threads. Then rounds:
// every call of a round starts together, and the threads make different kinds of call at
// once (thread t begins its round with kind t), so that state shared between calls shows.
Outcome checkThreads(Subject& subject) {
    const Settings& s = subject.settings();
    const LookupFn fn = subject.lookup();
    const Callsigns calls(s);
    const auto count = static_cast<std::size_t>(s.threads);
    std::atomic<int> wrongRounds{0}, rounds{0};
    std::vector<std::string> firstRecord(count), firstWrong(count);
    std::vector<int> firstResult(count, -1);
    const Budget budget(s);
    using Clock = std::chrono::steady_clock;
    const auto least = s.soak > 0 ? std::chrono::milliseconds(s.soak * 1000)
                                  : std::chrono::milliseconds(kThreadMilliseconds);
    Clock::time_point started;
    int round = 0;
    StartLine startLine(s.threads);
    subject.step(std::to_string(s.threads) + " threads whose first calls are the module's first");
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            // Buffers of different sizes, so that no two threads' calls look the same; grown
            // as the known record needs.
            Pages first;
            int size = kLargeSize + static_cast<int>(t);
            startLine.cross([&] {
                started = Clock::now();
                return true;
            });
            for (;;) {
                if (!first.allocate(static_cast<std::size_t>(size))) break;
                std::memset(first.data(), 0xA5, first.size());
                firstResult[t] =
                    subject.call(fn, s.context.c_str(), calls.known.c_str(), first.data(), size);
                if (firstResult[t] != LookupBufferTooSmall || size >= kLargestSize) break;
                size *= 2;
            }
            const void* nul = firstResult[t] == LookupFound
                                  ? std::memchr(first.data(), '\0', first.size())
                                  : nullptr;
            if (nul != nullptr)
                firstRecord[t].assign(
                    first.data(),
                    static_cast<std::size_t>(static_cast<const char*>(nul) - first.data()) + 1);
            first.release();
            Watched buffer(firstRecord[t].size() + 64 + t);
            auto more = [&] {
                ++round;
                const bool enough = round >= kThreadRounds && Clock::now() - started >= least;
                // A slow provider gets as many rounds as fit in the time, but a few at least.
                const bool late = round > kLeastThreadRounds && s.soak == 0 && budget.over();
                return !enough && !late;
            };
            while (startLine.cross(more)) {
                if (firstRecord[t].empty() || !buffer.ok()) continue;
                rounds.fetch_add(1);
                for (int k = 0; k < kKindCount; ++k) {
                    const Kind kind = kKinds[(t + static_cast<std::size_t>(k)) % kKindCount];
                    const std::string wrong = oneCall(subject, fn, kind, calls, firstRecord[t],
                                                      buffer, static_cast<int>(t) + round);
                    if (wrong.empty()) continue;
                    ++wrongRounds;
                    if (firstWrong[t].empty()) firstWrong[t] = wrong;
                    break;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (std::size_t t = 0; t < count; ++t) {
        const std::string which = "thread " + std::to_string(t + 1) + ": ";
        if (firstResult[t] != LookupFound)
            return fail(which +
                        answered("its first call, with the known callsign", firstResult[t], 0));
        if (firstRecord[t].empty()) return fail(which + "no NUL after its first record");
        if (firstRecord[t] != firstRecord[0])
            return fail(which + "its first record differs from thread 1's");
    }
    const Known known = lookUpKnown(subject);
    if (known.result != LookupFound)
        return fail("afterwards, " + answered("the known callsign", known.result, 0));
    if (known.record != firstRecord[0])
        return fail("the record the threads got first differs from the one got afterwards");
    if (wrongRounds.load() > 0) {
        std::string first;
        for (std::size_t t = 0; t < count && first.empty(); ++t)
            if (!firstWrong[t].empty())
                first = "thread " + std::to_string(t + 1) + ": " + firstWrong[t];
        return fail(std::to_string(wrongRounds.load()) + " of " + std::to_string(rounds.load()) +
                    " rounds went wrong (" + first + ")");
    }
    return pass(std::to_string(s.threads) + " threads from the first call on, " +
                std::to_string(round - 1) +
                " rounds of 5 kinds of call starting together, every answer and byte right" +
                (s.soak > 0 ? " (soaked " + std::to_string(s.soak) + " s)" : ""));
}

Outcome checkReload(Subject& subject) {
    // Loaded here first by the loop: a module may tell its first load in a process from
    // the others.
    subject.release();
    const Settings& s = subject.settings();
    constexpr int kLoads = 50;
    std::string first;
    const std::string unknown = unknownCall(s);
    Pages buffer;
    int size = kLargeSize;
    if (!buffer.allocate(static_cast<std::size_t>(size))) return fail("out of memory");
    const Budget budget(s);
    int round = 0;
    for (; round < kLoads && (round < 2 || !budget.over()); ++round) {
        const std::string load = "load " + std::to_string(round + 1);
        subject.step(load);
        {
            Module module(s.module);
            const LookupFn fn = module.valid() ? module.bind(s.binding) : nullptr;
            if (fn == nullptr) return fail(load + ": " + module.error());
            std::memset(buffer.data(), 0, buffer.size());
            int result = subject.call(fn, s.context.c_str(), s.call.c_str(), buffer.data(), size);
            // The first load finds the size the record needs, as the found check does.
            while (round == 0 && result == LookupBufferTooSmall && size < kLargestSize) {
                size *= 2;
                if (!buffer.allocate(static_cast<std::size_t>(size))) return fail("out of memory");
                result = subject.call(fn, s.context.c_str(), s.call.c_str(), buffer.data(), size);
            }
            const std::string answer =
                std::to_string(result) + (result == LookupFound ? std::string(buffer.data()) : "");
            if (round == 0) first = answer;
            if (answer != first)
                return fail(load + " answers otherwise than the first (" +
                            (answer.compare(0, 1, first, 0, 1) != 0
                                 ? answered("the known callsign", result, first[0] - '0')
                                 : std::string("another record")) +
                            ")");
            const int missing =
                subject.call(fn, s.context.c_str(), unknown.c_str(), buffer.data(), size);
            if (missing != LookupNotFound)
                return fail(
                    answered(load + ": the unknown callsign " + quoted(unknown), missing, 1));
            subject.step("unloading " + load);
        }
        if (round == 0) {
            // A thread the module started and left running meets its unloaded code now.
            subject.step("after unloading load 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (callbookhost::moduleStillLoaded(s.module))
        return fail("the module is still loaded after its last unload");
    return pass(std::to_string(round) + " loads answered alike; unloaded after the last");
}

Outcome checkSpeed(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    Pages buffer;
    if (!buffer.allocate(static_cast<std::size_t>(known.n) + 1)) return fail("out of memory");
    const LookupFn fn = subject.lookup();
    const char* context = readOnlyCopy(InputKind::Context, s.context.c_str());
    const char* call = readOnlyCopy(InputKind::Call, s.call.c_str());
    using Clock = std::chrono::steady_clock;
    auto timeBatch = [&](int calls) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) fn(context, call, buffer.data(), known.n + 1);
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    subject.step("timed calls");
    // Straight calls, for the timing; the state a faulty callee leaves is put back after.
    const MachineState state = readMachineState();
    // Batches long enough to time (at least 0.2 ms, at most 2000 calls), 21 of them or
    // as many as fit in about a second for a slow provider.
    int batch = 1;
    while (batch < 2000 && timeBatch(batch) < 2e5) batch *= 2;
    std::vector<double> perCall;
    double spent = 0;
    while (perCall.size() < 21 && (perCall.size() < 3 || spent < 1e9)) {
        const double took = timeBatch(batch);
        spent += took;
        perCall.push_back(took / batch);
    }
    restoreMachineState(state);
    std::sort(perCall.begin(), perCall.end());
    char text[64];
    std::snprintf(text, sizeof text, "median %.1f ns per found call", perCall[perCall.size() / 2]);
    return note(text);
}

}  // namespace

const std::vector<Check>& callChecks() {
    static const std::vector<Check> checks = {
        {"repeat",
         "a million calls of every kind answer alike (as many as fit in a quarter of --timeout)",
         withRecord<checkRepeat>},
        {"threads",
         "threads calling at once from the module's first call on, rounds of calls that start "
         "together, each get every answer and byte right",
         withLookup<checkThreads>},
        {"reload", "load, call and unload many times answer alike; the module is gone after",
         checkReload},
        {"speed", "median time of a found call (a note)", withRecord<checkSpeed>},
    };
    return checks;
}

}  // namespace callbookcheck
