// The instructions a LookupCall of a module callbook-build writes takes, beside those of
// OrlixCallBook's, counted by lookup_count.sh under callgrind. This program is what it runs:
//   built-lookup-count write FILE COUNT   writes a Linux module of COUNT stations and the
//                                         built-in record's station
//   built-lookup-count call MODULE CALL N calls LookupCall of MODULE N times for CALL and
//                                         prints the result
//   built-lookup-count present MODULE N STEP  calls it once for each of N stations of
//                                         MODULE, every STEPth of those it was written with
//   built-lookup-count absent MODULE N    calls it once for each of N callsigns that no
//                                         module written here knows
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrlixCallBook.h"
#include "module_image.hpp"

namespace {

std::string field(int code, const std::string& text) {
    return std::string("\x01") + static_cast<char>(code) + text;
}

// Station i's callsign: two letters, a digit and three letters, as most are.
std::string stationCall(unsigned i) {
    char call[16];
    std::snprintf(call, sizeof call, "%c%c%u%c%c%c", 'A' + i % 26, 'A' + i / 26 % 26, i / 676 % 10,
                  'A' + i / 6760 % 26, 'A' + i / 175760 % 26, 'A' + i / 4569760 % 26);
    return call;
}

// A station of the kind a club's table gives: names, address, locator, e-mail.
std::string stationRecord(const std::string& call, unsigned i) {
    const std::string n = std::to_string(i);
    std::string record =
        field(0x02, call) + field(0x03, "Given" + n) + field(0x04, "Family" + n) + field(0x05, "") +
        field(0x06, "") + field(0x07, "") + field(0x08, "Street " + std::to_string(i % 97)) +
        field(0x09, "Town" + std::to_string(i % 5000)) + field(0x0A, "") + field(0x0B, "") +
        field(0x0C, "") + field(0x0D, "51.275") + field(0x0E, "27.850") + field(0x0F, "KO31WG") +
        field(0x10, "") + field(0x11, "op" + n + "@club.test") + field(0x12, "") + field(0x13, "") +
        field(0x14, "") + field(0xFF, "");
    return record;
}

int write(const char* path, unsigned count) {
    char builtIn[300];
    if (LookupCall("ctx", "QZ7KVM", builtIn, sizeof builtIn) != LookupFound) return 1;
    std::vector<std::string> calls, records;
    calls.reserve(count + 1);
    records.reserve(count + 1);
    calls.push_back("QZ7KVM");
    records.push_back(builtIn);
    for (unsigned i = 0; i < count; ++i) {
        calls.push_back(stationCall(i));
        records.push_back(stationRecord(calls.back(), i));
    }
    std::vector<callbookbuild::ModuleEntry> entries;
    std::size_t recordBytes = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        entries.push_back({calls[i], records[i]});
        recordBytes += records[i].size() + 1;
    }
    const char* slash = std::strrchr(path, '/');
    std::string image, error;
    if (!callbookbuild::buildModuleImage(callbookbuild::Target::LinuxX86_64,
                                         slash ? slash + 1 : path, entries, image, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr || std::fwrite(image.data(), 1, image.size(), file) != image.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("%zu stations, records %zu bytes with their NULs, module %zu bytes (%.2f%% more)\n",
                calls.size(), recordBytes, image.size(),
                100.0 * (static_cast<double>(image.size()) / static_cast<double>(recordBytes) - 1));
    std::printf("found call: %s, record of %zu bytes; a station's record: %zu bytes\n",
                calls[0].c_str(), records[0].size(), records[1].size());
    return 0;
}

// LookupCall of the module at `path`, loaded for the rest of the run; null, with a message,
// when it cannot be bound.
LookupCallFunction bind(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    const auto lookup =
        module ? reinterpret_cast<LookupCallFunction>(dlsym(module, "LookupCall")) : nullptr;
    if (lookup == nullptr) std::fprintf(stderr, "cannot bind LookupCall in %s\n", path);
    return lookup;
}

int call(const char* path, const char* callsign, long count) {
    const LookupCallFunction lookup = bind(path);
    if (lookup == nullptr) return 1;
    static char buffer[65536];
    int first = lookup("ctx", callsign, buffer, sizeof buffer);
    for (long i = 1; i < count; ++i)
        if (lookup("ctx", callsign, buffer, sizeof buffer) != first) return 1;
    std::printf("%d\n", first);
    return 0;
}

// Every `step`th of the first `count` * `step` stations of a module written here, each
// asked for once.
int present(const char* path, unsigned count, unsigned step) {
    const LookupCallFunction lookup = bind(path);
    if (lookup == nullptr) return 1;
    std::vector<std::string> calls;
    for (unsigned i = 0; i < count; ++i) calls.push_back(stationCall(i * step));
    static char buffer[65536];
    for (const std::string& call : calls)
        if (lookup("ctx", call.c_str(), buffer, sizeof buffer) != LookupFound) return 1;
    std::printf("0\n");
    return 0;
}

// Callsigns of a digit, three letters and a digit: none is a station's.
int absent(const char* path, unsigned count) {
    const LookupCallFunction lookup = bind(path);
    if (lookup == nullptr) return 1;
    std::vector<std::string> calls;
    for (unsigned i = 0; i < count; ++i) {
        char call[16];
        std::snprintf(call, sizeof call, "%u%c%c%c%u", i % 10, 'A' + i / 10 % 26,
                      'A' + i / 260 % 26, 'A' + i / 6760 % 26, i / 175760 % 10);
        calls.push_back(call);
    }
    static char buffer[65536];
    for (const std::string& call : calls)
        if (lookup("ctx", call.c_str(), buffer, sizeof buffer) != LookupNotFound) return 1;
    std::printf("1\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    if (argc == 5 && std::strcmp(argv[1], "call") == 0)
        return call(argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
    if (argc == 5 && std::strcmp(argv[1], "present") == 0)
        return present(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)),
                       static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    if (argc == 4 && std::strcmp(argv[1], "absent") == 0)
        return absent(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    std::fputs(
        "usage: built-lookup-count write FILE COUNT | call MODULE CALL N | present MODULE N "
        "STEP | absent MODULE N\n",
        stderr);
    return 2;
}
