// LookupCall's four paths beside the floor: the same observable work written out inline
// (a 7-byte compare against the key and a copy of the 234-byte record into the same
// buffer). Prints each figure and the ratios.
//
// The four paths call the lookup linked into this program, which measures the function's
// own work. FoundViaModule calls it as a host does, through the pointer that dlsym gives
// for the shared library; the difference is the cost of an indirect call into another
// module on this machine, not of the lookup.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "OrlixCallBook.h"

namespace {

constexpr char kKey[] = "QZ7KVM";  // with its NUL: 7 bytes
char gRecord[234];                 // the record with its NUL, fetched once
char gBuffer[256];

using LookupFn = LookupCallFunction;
LookupFn gModuleLookup = nullptr;  // LookupCall in the shared library

template <typename Lookup>
void lookupLoop(benchmark::State& state, Lookup lookup, const char* context, const char* call,
                int size, int expected) {
    for (auto _ : state) {
        const char* c = context;
        const char* k = call;
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(k);
        const int result = lookup(c, k, gBuffer, size);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
        if (result != expected) state.SkipWithError("unexpected result");
    }
}

void Found(benchmark::State& s) {
    lookupLoop(s, LookupCall, "ctx", "QZ7KVM", 256, LookupFound);
}
void NotFound(benchmark::State& s) {
    lookupLoop(s, LookupCall, "ctx", "QZ7KVN", 256, LookupNotFound);
}
void NoContext(benchmark::State& s) {
    lookupLoop(s, LookupCall, "", "QZ7KVM", 256, LookupNoContext);
}
void TooSmall(benchmark::State& s) {
    lookupLoop(s, LookupCall, "ctx", "QZ7KVM", 234, LookupBufferTooSmall);
}
void FoundViaModule(benchmark::State& s) {
    lookupLoop(s, gModuleLookup, "ctx", "QZ7KVM", 256, LookupFound);
}

void Floor(benchmark::State& state) {
    for (auto _ : state) {
        const char* k = "QZ7KVM";
        benchmark::DoNotOptimize(k);
        if (std::memcmp(k, kKey, sizeof kKey) == 0) std::memcpy(gBuffer, gRecord, sizeof gRecord);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Floor);
BENCHMARK(Found);
BENCHMARK(NotFound);
BENCHMARK(NoContext);
BENCHMARK(TooSmall);
BENCHMARK(FoundViaModule);

// Prints as the console reporter does and keeps each benchmark's time per iteration: the
// median when the runs are repeated, else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                single[name] = run.GetAdjustedRealTime();
        }
    }
    double ns(const std::string& name) const {
        const auto m = median.find(name);
        if (m != median.end()) return m->second;
        const auto s = single.find(name);
        return s != single.end() ? s->second : 0;
    }

  private:
    std::map<std::string, double> median, single;
};

}  // namespace

int main(int argc, char** argv) {
    char buffer[256];
    if (LookupCall("ctx", "QZ7KVM", buffer, 256) != LookupFound) {
        std::fputs("LookupCall did not find QZ7KVM\n", stderr);
        return 1;
    }
    std::memcpy(gRecord, buffer, sizeof gRecord);
    void* module = dlopen(ORLIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    gModuleLookup =
        module != nullptr ? reinterpret_cast<LookupFn>(dlsym(module, "LookupCall")) : nullptr;
    if (gModuleLookup == nullptr) {
        std::fprintf(stderr, "cannot bind LookupCall in %s\n", ORLIX_MODULE_PATH);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.ns("Floor"), found = reporter.ns("Found");
    if (floor <= 0 || found <= 0) return 0;  // filtered out
    std::printf("\nfound / floor: %.2f (goal: at most 1.30, %s)\n", found / floor,
                found / floor <= 1.30 ? "met" : "missed");
    std::printf("found through the shared library / floor: %.2f\n",
                reporter.ns("FoundViaModule") / floor);
    for (const char* path : {"NotFound", "NoContext", "TooSmall"}) {
        const double ratio = reporter.ns(path) / found;
        std::printf("%-9s / found: %.2f (goal: below 1.00, %s)\n", path, ratio,
                    ratio < 1.0 ? "met" : "missed");
    }
    return 0;
}
