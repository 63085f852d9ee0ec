// Loading, binding and unloading OrlixCallBook.dll in a loop, beside the same loop on a
// DLL that holds only an entry routine. Prints the time of one cycle of each and the
// ratio. Rounds alternate between the two modules and the median round counts, so that
// a burst of other work on the machine does not land on one side only.
//   load_bench [cycles per round] [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Nanoseconds per load-bind-unload cycle, or a negative value when the module fails.
double cycleNs(const char* path, int cycles) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        HMODULE module = LoadLibraryA(path);
        if (module == nullptr) return -1;
        volatile FARPROC bound = GetProcAddress(module, "LookupCall");
        (void)bound;
        FreeLibrary(module);
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / cycles;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    if (cycles < 1 || rounds < 1) {
        std::fputs("usage: load_bench [cycles per round] [rounds]\n", stderr);
        return 64;
    }
    std::vector<double> module, empty;
    for (int round = 0; round < rounds; ++round) {
        module.push_back(cycleNs("OrlixCallBook.dll", cycles));
        empty.push_back(cycleNs("EmptyModule.dll", cycles));
        if (module.back() < 0 || empty.back() < 0) {
            std::fprintf(stderr, "cannot load a module (error %lu)\n", GetLastError());
            return 1;
        }
    }
    const double m = median(module), e = median(empty);
    std::printf("load+bind+unload OrlixCallBook.dll: %10.0f ns\n", m);
    std::printf("load+bind+unload EmptyModule.dll:   %10.0f ns\n", e);
    std::printf("ratio: %.3f (goal: at most 1.10, %s)\n", m / e, m / e <= 1.10 ? "met" : "missed");
    return 0;
}
