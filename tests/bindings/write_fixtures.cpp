// Writes what the hosts in other languages check a binding against, from the same
// sources as the C++ contract tests:
//   write_fixtures RECORD-FILE CASES-FILE
// RECORD-FILE gets the expected record and its NUL. CASES-FILE gets the lookup cases,
// one a line, fields separated by tabs:
//   name  context  call  bufferSize  expected  buffer
// where context and call are the bytes in hex ("-" for a null pointer, nothing for an
// empty string) and buffer is "null" for a null buffer, else the capacity of the real
// buffer the host offers (filled with 'Z' before each call).
#include <cstdio>
#include <string>

#include "lookup_cases.hpp"

namespace {

std::string hexOrNull(const char* text) {
    if (text == nullptr) return "-";
    std::string hex;
    for (const char* at = text; *at != '\0'; ++at) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(*at));
        hex += pair;
    }
    return hex;
}

bool writeRecord(const char* path) {
    const std::string record = orlixtest::expectedRecord();
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    return std::fclose(file) == 0 && written;
}

bool writeCases(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool written = true;
    for (const orlixtest::LookupCase& lookup : orlixtest::lookupCases()) {
        const std::string buffer =
            lookup.nullBuffer ? "null" : std::to_string(orlixtest::kBufferCapacity);
        written = written &&
                  std::fprintf(file, "%s\t%s\t%s\t%d\t%d\t%s\n", lookup.name,
                               hexOrNull(lookup.context).c_str(), hexOrNull(lookup.call).c_str(),
                               lookup.bufferSize, lookup.expected, buffer.c_str()) > 0;
    }
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_fixtures RECORD-FILE CASES-FILE\n");
        return 64;
    }
    if (!writeRecord(argv[1]) || !writeCases(argv[2])) {
        std::perror("write_fixtures");
        return 74;
    }
    return 0;
}
