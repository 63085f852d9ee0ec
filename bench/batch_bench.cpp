// callbook-lookup in batch mode against the floor: the same callsign on N lines of
// standard input, --format raw, output to /dev/null, beside batch-floor doing the same
// work in a plain C loop. Prints the median wall time of each and their ratio.
//   batch_bench HOST FLOOR [lines] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.hpp"

namespace {

using orlixbench::median;

// The wall time of a run in seconds, negative when it failed.
double timeRun(const std::vector<std::string>& args, const std::string& input) {
    return orlixbench::timeRun(args, input).seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_bench HOST FLOOR [lines] [rounds]\n");
        return 64;
    }
    const long lines = argc > 3 ? std::atol(argv[3]) : 1000000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
    if (lines <= 0 || rounds <= 0) return 64;

    const std::string dir = orlixbench::makeWorkFolder("batch_bench");
    if (dir.empty()) return 71;
    const std::string input = dir + "/calls";
    std::FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr) return 71;
    for (long i = 0; i < lines; ++i) std::fputs("QZ7KVM\n", file);
    if (std::fclose(file) != 0) return 74;

    const std::vector<std::string> host = {argv[1], "--format", "raw", "-"};
    const std::vector<std::string> floor = {argv[2]};
    std::vector<double> hostTimes, floorTimes;
    for (int round = 0; round < rounds; ++round) {
        hostTimes.push_back(timeRun(host, input));
        floorTimes.push_back(timeRun(floor, input));
        if (hostTimes.back() < 0 || floorTimes.back() < 0) {
            std::fprintf(stderr, "batch_bench: a run failed\n");
            return 1;
        }
    }
    std::remove(input.c_str());
    rmdir(dir.c_str());

    const double hostTime = median(hostTimes), floorTime = median(floorTimes);
    std::printf("%ld callsigns, median of %d rounds\n", lines, rounds);
    std::printf("callbook-lookup --format raw -: %.1f ms\n", hostTime * 1e3);
    std::printf("fgets/LookupCall/fwrite loop:   %.1f ms\n", floorTime * 1e3);
    std::printf("host / floor: %.2f (goal: at most 2.00)\n", hostTime / floorTime);
    return 0;
}
