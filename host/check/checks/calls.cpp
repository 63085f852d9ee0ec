// Many calls: repeated, from threads at once, across reloads, and timed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

using callbookhost::Module;
using callbookhost::Pages;

constexpr int kRounds = 2000;

// One round of mixed calls into `buffer`, each answer and every byte checked against
// `record` (with its NUL); the first thing wrong, or empty.
std::string mixedRound(Subject& subject, const std::string& record, Watched& buffer,
                       const std::string& unknown) {
    const Settings& s = subject.settings();
    const int size = static_cast<int>(buffer.size());
    const int n = static_cast<int>(record.size());
    bool changed = false;
    buffer.fill(0xA5);
    int result = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), size);
    if (result != LookupFound) return answered("the known callsign", result, 0);
    if (std::memcmp(buffer.data(), record.data(), record.size()) != 0)
        return "the record's bytes differ from the first answer";
    buffer.firstChanged(record.size(), changed);
    if (changed) return "a byte past the record was written";
    buffer.fill(0xA5);
    if ((result = subject.call(s.context.c_str(), unknown.c_str(), buffer.data(), size)) !=
        LookupNotFound)
        return answered("an unknown callsign", result, 1);
    if ((result = subject.call("", s.call.c_str(), buffer.data(), size)) != LookupNoContext)
        return answered("an empty context", result, 2);
    if ((result = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), n)) !=
        LookupBufferTooSmall)
        return answered("bufferSize n", result, 3);
    buffer.firstChanged(0, changed);
    if (changed) return "a failing call wrote into the buffer";
    return {};
}

Outcome checkRepeat(Subject& subject, const Known& known) {
    Watched buffer(static_cast<std::size_t>(known.n) + 256);
    if (!buffer.ok()) return fail("out of memory");
    const std::string unknown = unknownCall(subject.settings());
    const Budget budget(subject.settings());
    subject.step("repeated calls");
    int round = 0;
    while (round < kRounds && (round == 0 || !budget.over())) {
        const std::string wrong = mixedRound(subject, known.record, buffer, unknown);
        ++round;
        if (!wrong.empty()) return fail("round " + std::to_string(round) + ": " + wrong);
    }
    return pass(std::to_string(round) + " rounds of 4 calls answered alike");
}

// The threads start together in a process that has not called the module yet, so that a
// provider that sets itself up on its first call does so under the threads.
Outcome checkThreads(Subject& subject) {
    const Settings& s = subject.settings();
    const LookupFn fn = subject.lookup();
    const std::string unknown = unknownCall(s);
    const auto count = static_cast<std::size_t>(s.threads);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> wrongRounds{0}, rounds{0};
    std::vector<std::string> firstRecord(count), firstWrong(count);
    std::vector<int> firstResult(count, -1);
    const Budget budget(s);
    subject.step(std::to_string(s.threads) + " threads whose first calls are the module's first");
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            // Buffers of different sizes, so that no two threads' calls look the same.
            Watched buffer(static_cast<std::size_t>(kLargeSize) + t);
            buffer.fill(0xA5);
            ++ready;
            while (!go.load()) {
            }
            firstResult[t] = subject.call(fn, s.context.c_str(), s.call.c_str(), buffer.data(),
                                          static_cast<int>(buffer.size()));
            const void* nul = std::memchr(buffer.data(), '\0', buffer.size());
            if (firstResult[t] != LookupFound || nul == nullptr) return;
            firstRecord[t].assign(
                buffer.data(),
                static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data()) + 1);
            // At least kRounds, and at least a fifth of a second so that the threads
            // overlap even on a busy machine; never past the budget.
            const auto least = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            for (int round = 0; (round < kRounds || std::chrono::steady_clock::now() < least) &&
                                (round == 0 || !budget.over());
                 ++round) {
                ++rounds;
                const std::string wrong = mixedRound(subject, firstRecord[t], buffer, unknown);
                if (wrong.empty()) continue;
                ++wrongRounds;
                if (firstWrong[t].empty()) firstWrong[t] = wrong;
            }
        });
    }
    while (ready.load() < s.threads) std::this_thread::yield();
    go = true;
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
                std::to_string(rounds.load()) + " rounds in all, every answer and byte right");
}

Outcome checkReload(Subject& subject) {
    subject.release();
    const Settings& s = subject.settings();
    constexpr int kLoads = 50;
    std::string first;
    const std::string unknown = unknownCall(s);
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    const Budget budget(s);
    int round = 0;
    for (; round < kLoads && (round < 2 || !budget.over()); ++round) {
        subject.step("load " + std::to_string(round + 1));
        Module module(s.module);
        const LookupFn fn = module.valid() ? module.bind(s.binding) : nullptr;
        if (fn == nullptr) return fail("load " + std::to_string(round + 1) + ": " + module.error());
        std::memset(buffer.data(), 0, static_cast<std::size_t>(kLargeSize));
        const int result =
            subject.call(fn, s.context.c_str(), s.call.c_str(), buffer.data(), kLargeSize);
        const std::string answer =
            std::to_string(result) + (result == LookupFound ? std::string(buffer.data()) : "");
        if (round == 0) first = answer;
        if (answer != first)
            return fail("load " + std::to_string(round + 1) + " answers otherwise than the first");
        const int missing =
            subject.call(fn, s.context.c_str(), unknown.c_str(), buffer.data(), kLargeSize);
        if (missing != LookupNotFound)
            return fail(answered("load " + std::to_string(round + 1) + ": an unknown callsign",
                                 missing, 1));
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
    using Clock = std::chrono::steady_clock;
    auto timeBatch = [&](int calls) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            fn(s.context.c_str(), s.call.c_str(), buffer.data(), known.n + 1);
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
        {"repeat", "thousands of calls answer alike (as many as fit in a quarter of --timeout)",
         withRecord<checkRepeat>},
        {"threads",
         "threads calling at once from the module's first call on each get every answer and "
         "byte right",
         withLookup<checkThreads>},
        {"reload", "load, call and unload many times answer alike; the module is gone after",
         checkReload},
        {"speed", "median time of a found call (a note)", withRecord<checkSpeed>},
    };
    return checks;
}

}  // namespace callbookcheck
