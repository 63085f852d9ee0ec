// callbook-build on a generated table: STATIONS rows of a club's member list (a dozen
// fields each, every callsign distinct) written to WORK/stations.csv, built into
// WORK/stations.dll and WORK/libstations.so. Prints the median wall time and the peak
// memory of each build, and how much larger the module is than the records it holds.
//   build_bench BUILDER WORK [stations] [rounds]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.hpp"

namespace {

using orlixbench::median;
using orlixbench::Run;
using orlixbench::timeRun;

// The i-th distinct callsign, e.g. "DL4ABC" or "VK0ZZZZ".
std::string callsign(long i) {
    static const char* const prefixes[] = {"DL", "K", "G", "F", "JA", "VK", "PY", "OH"};
    std::string call = prefixes[i % 8];
    call += static_cast<char>('0' + (i / 8) % 10);
    long rest = i / 80;
    for (int letter = 0; letter < 4 && (letter < 3 || rest > 0); ++letter, rest /= 26)
        call += static_cast<char>('A' + rest % 26);
    return call;
}

// Writes the table; `recordBytes` is the length of all records it makes, without NULs.
bool writeTable(const std::string& path, long stations, long long& recordBytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs(
        "Callsign,Given name,Family name,Street,City,Postal code,Latitude,Longitude,"
        "Grid locator,E-mail,Web page,Remarks\r\n",
        file);
    static const char* const given[] = {"Anna", "Jan", "Mirela", "Tavin", "Radek", "Hana"};
    static const char* const family[] = {"Dostal", "Novak", "Pelmonorsky", "Krejci", "Berg"};
    static const char* const cities[] = {"Novoberezk", "Lipno, Upper Town", "Stara Ves", "Brno"};
    constexpr long long kSeparators = 40;  // the record's 20 separators and codes
    recordBytes = 0;
    char row[512];
    char fields[512];
    for (long i = 0; i < stations; ++i) {
        const std::string call = callsign(i);
        const char* city = cities[i % 4];
        const bool quoted = i % 4 == 1;  // the city with a comma
        // The record's texts, one after another, counted as the record holds them.
        const int textBytes =
            std::snprintf(fields, sizeof fields,
                          "%s%s%s%s %ld%s%05ld%d.%03ld%d.%03ld%s%s@mail.example"
                          "club.example/%s/Member since: %ld; Licence: A",
                          call.c_str(), given[i % 6], family[i % 5], "Lipova", i % 200 + 1, city,
                          i % 100000, static_cast<int>(i % 90), i % 1000, static_cast<int>(i % 180),
                          (i * 7) % 1000, "KO31WG", call.c_str(), call.c_str(), 1950 + i % 70);
        const int n = std::snprintf(
            row, sizeof row,
            "%s,%s,%s,Lipova %ld,%s%s%s,%05ld,%d.%03ld,%d.%03ld,KO31WG,%s@mail.example,"
            "club.example/%s/,Member since: %ld; Licence: A\r\n",
            call.c_str(), given[i % 6], family[i % 5], i % 200 + 1, quoted ? "\"" : "", city,
            quoted ? "\"" : "", i % 100000, static_cast<int>(i % 90), i % 1000,
            static_cast<int>(i % 180), (i * 7) % 1000, call.c_str(), call.c_str(), 1950 + i % 70);
        if (n <= 0 || textBytes <= 0) return false;
        std::fwrite(row, 1, static_cast<std::size_t>(n), file);
        recordBytes += kSeparators + textBytes;
    }
    return std::fclose(file) == 0;
}

long long fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: build_bench BUILDER WORK [stations] [rounds]\n");
        return 64;
    }
    const std::string builder = argv[1];
    const std::string work = argv[2];
    const long stations = argc > 3 ? std::atol(argv[3]) : 1000000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    if (stations <= 0 || rounds <= 0) return 64;
    mkdir(work.c_str(), 0777);
    const std::string table = work + "/stations.csv";
    long long recordBytes = 0;
    if (!writeTable(table, stations, recordBytes)) {
        std::fprintf(stderr, "build_bench: cannot write %s\n", table.c_str());
        return 74;
    }
    std::printf("table: %ld stations, %lld bytes; records %lld bytes\n", stations, fileSize(table),
                recordBytes);
    int status = 0;
    for (const char* module : {"stations.dll", "libstations.so"}) {
        const std::string output = work + "/" + module;
        std::vector<double> times;
        long peakKiB = 0;
        for (int round = 0; round < rounds; ++round) {
            const Run run = timeRun({builder, table, "--output", output});
            if (run.seconds < 0) {
                std::fprintf(stderr, "build_bench: %s %s --output %s failed\n", builder.c_str(),
                             table.c_str(), output.c_str());
                return 1;
            }
            times.push_back(run.seconds);
            if (run.peakKiB > peakKiB) peakKiB = run.peakKiB;
        }
        const long long moduleBytes = fileSize(output);
        std::printf(
            "%s: %.3f s (median of %d), peak %.1f MiB, module %lld bytes, "
            "module / records: %.4f\n",
            module, median(times), rounds, static_cast<double>(peakKiB) / 1024.0, moduleBytes,
            static_cast<double>(moduleBytes) / static_cast<double>(recordBytes));
        if (moduleBytes < 0) status = 1;
    }
    return status;
}
