// callbook-lookup --adif against the floor: a generated log of about MEGABYTES MB (one
// record of a dozen fields a contact, 100,000 distinct callsigns) filled from a provider
// that knows every callsign, output to /dev/null, beside adif-floor copying the same file
// with fread/fwrite. Prints the median wall time of each, their ratio and the host's
// peak memory.
//   adif_bench HOST FLOOR MODULE [megabytes] [rounds]
//   adif_bench --write LOG [megabytes]     only writes the log, to run by hand
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "callsigns.hpp"
#include "child_run.hpp"

namespace {

using orlixbench::callsign;
using orlixbench::median;
using orlixbench::Run;
using orlixbench::timeRun;

bool writeLog(const std::string& path, long bytes, long& contacts) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs("Generated for adif_bench\n<ADIF_VER:5>3.1.4 <PROGRAMID:10>adif_bench <EOH>\n",
               file);
    long written = 0;
    contacts = 0;
    char record[512];
    while (written < bytes) {
        const std::string call = callsign((contacts * 7919) % 100000);
        const int n =
            std::snprintf(record, sizeof record,
                          "<CALL:%zu>%s <QSO_DATE:8>2024%02ld%02ld <TIME_ON:6>%06ld <BAND:3>20m "
                          "<FREQ:9>14.074000 <MODE:3>FT8 <RST_SENT:3>-%02ld <RST_RCVD:3>-%02ld "
                          "<COMMENT:22>tnx for the QSO, 73 de <NAME:0> <EOR>\n",
                          call.size(), call.c_str(), contacts % 12 + 1, contacts % 28 + 1,
                          contacts % 240000, contacts % 20, contacts % 23);
        std::fwrite(record, 1, static_cast<std::size_t>(n), file);
        written += n;
        ++contacts;
    }
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        long contacts = 0;
        const long megabytes = argc > 3 ? std::atol(argv[3]) : 200;
        return megabytes > 0 && writeLog(argv[2], megabytes * 1000000, contacts) ? 0 : 74;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: adif_bench HOST FLOOR MODULE [megabytes] [rounds]\n");
        return 64;
    }
    const long megabytes = argc > 4 ? std::atol(argv[4]) : 200;
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
    if (megabytes <= 0 || rounds <= 0) return 64;

    const std::string dir = orlixbench::makeWorkFolder("adif_bench");
    if (dir.empty()) return 71;
    const std::string log = dir + "/log.adi";
    long contacts = 0;
    if (!writeLog(log, megabytes * 1000000, contacts)) return 74;

    const std::vector<std::string> host = {argv[1], "--module", argv[3], "--quiet", "--adif", log};
    const std::vector<std::string> floor = {argv[2], log};
    std::vector<double> hostTimes, floorTimes;
    long peakKiB = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run hostRun = timeRun(host), floorRun = timeRun(floor);
        if (hostRun.seconds < 0 || floorRun.seconds < 0) {
            std::fprintf(stderr, "adif_bench: a run failed\n");
            return 1;
        }
        hostTimes.push_back(hostRun.seconds);
        floorTimes.push_back(floorRun.seconds);
        peakKiB = std::max(peakKiB, hostRun.peakKiB);
    }
    std::remove(log.c_str());
    rmdir(dir.c_str());

    const double hostTime = median(hostTimes), floorTime = median(floorTimes);
    std::printf("%ld MB log, %ld contacts, 100000 callsigns, median of %d rounds\n", megabytes,
                contacts, rounds);
    std::printf("callbook-lookup --adif:  %.1f ms\n", hostTime * 1e3);
    std::printf("fread/fwrite copy:       %.1f ms\n", floorTime * 1e3);
    std::printf("adif / floor: %.2f (goal: at most 5.00 on two cores, 8.00 on one)\n",
                hostTime / floorTime);
    std::printf("peak memory: %.1f MiB (goal: under 64)\n", static_cast<double>(peakKiB) / 1024);
    return 0;
}
