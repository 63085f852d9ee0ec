// callbook-build on generated tables: STATIONS rows of a club's member list (a dozen
// fields each, every callsign distinct) written to WORK/stations.csv and built into
// WORK/stations.dll and WORK/libstations.so; then an ADIF log of two contacts with each of
// as many stations, WORK/stations.adi, built into WORK/liblog.so. Prints the median wall
// time and the peak memory of each build, and how much larger the module is than the
// records it holds.
//   build_bench BUILDER WORK [stations] [rounds]
#include <sys/stat.h>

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

// Writes the log: an older contact with each station, then a newer one whose station
// fields are the ones kept. `recordBytes` is the length of all records it makes.
bool writeLog(const std::string& path, long stations, long long& recordBytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fputs("Generated for build_bench\n<ADIF_VER:5>3.1.4 <EOH>\n", file);
    constexpr long long kSeparators = 40;
    recordBytes = 0;
    char contact[512];
    for (int newer = 0; newer < 2; ++newer) {
        for (long i = 0; i < stations; ++i) {
            const std::string call = callsign(i);
            const long latitude = i % 90000, longitude = (i * 7) % 180000;  // thousandths
            auto location = [](char* out, char hemisphere, long thousandths) {
                const long milliMinutes = thousandths % 1000 * 60;
                std::snprintf(out, 12, "%c%03ld %02ld.%03ld", hemisphere, thousandths / 1000,
                              milliMinutes / 1000, milliMinutes % 1000);
            };
            char lat[12], lon[12];
            location(lat, 'N', latitude);
            location(lon, 'E', longitude);
            const std::string name = newer ? "Anna Novak" : "Old Name";
            const std::string qth = newer ? "Brno" : "Old Town";
            const std::string email = call + "@mail.example";
            int n = std::snprintf(
                contact, sizeof contact,
                "<CALL:%zu>%s <QSO_DATE:8>2024%02d%02ld <TIME_ON:4>%04ld <BAND:3>20m "
                "<MODE:3>FT8 <NAME:%zu>%s <QTH:%zu>%s <GRIDSQUARE:6>JN89HF <LAT:11>%s "
                "<LON:11>%s <EMAIL:%zu>%s <EOR>\n",
                call.size(), call.c_str(), newer + 1, i % 28 + 1, i % 2400, name.size(),
                name.c_str(), qth.size(), qth.c_str(), lat, lon, email.size(), email.c_str());
            if (n <= 0) return false;
            std::fwrite(contact, 1, static_cast<std::size_t>(n), file);
            if (!newer) continue;
            // Callsign, "Anna" and "Novak", the city, the grid, both locations in decimal
            // degrees and the e-mail address.
            char degrees[32];
            n = std::snprintf(degrees, sizeof degrees, "%ld.%03ld%ld.%03ld", latitude / 1000,
                              latitude % 1000, longitude / 1000, longitude % 1000);
            recordBytes +=
                kSeparators +
                static_cast<long long>(call.size() + 4 + 5 + qth.size() + 6 + email.size()) + n;
        }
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
    const std::string log = work + "/stations.adi";
    long long logRecordBytes = 0;
    if (!writeLog(log, stations, logRecordBytes)) {
        std::fprintf(stderr, "build_bench: cannot write %s\n", log.c_str());
        return 74;
    }
    std::printf("table: %ld stations, %lld bytes; records %lld bytes\n", stations, fileSize(table),
                recordBytes);
    std::printf("log: %ld contacts, %lld bytes; records %lld bytes\n", 2 * stations, fileSize(log),
                logRecordBytes);
    struct Build {
        const std::string& input;
        const char* module;
        long long records;
    };
    for (const Build& build :
         {Build{table, "stations.dll", recordBytes}, Build{table, "libstations.so", recordBytes},
          Build{log, "liblog.so", logRecordBytes}}) {
        const std::string output = work + "/" + build.module;
        std::vector<double> times;
        long peakKiB = 0;
        for (int round = 0; round < rounds; ++round) {
            const Run run = timeRun({builder, build.input, "--output", output});
            if (run.seconds < 0) {
                std::fprintf(stderr, "build_bench: %s %s --output %s failed\n", builder.c_str(),
                             build.input.c_str(), output.c_str());
                return 1;
            }
            times.push_back(run.seconds);
            if (run.peakKiB > peakKiB) peakKiB = run.peakKiB;
        }
        const long long moduleBytes = fileSize(output);
        if (moduleBytes < 0) return 1;
        std::printf(
            "%s: %.3f s (median of %d), peak %.1f MiB, module %lld bytes, "
            "module / records: %.4f\n",
            build.module, median(times), rounds, static_cast<double>(peakKiB) / 1024.0, moduleBytes,
            static_cast<double>(moduleBytes) / static_cast<double>(build.records));
    }
    return 0;
}
