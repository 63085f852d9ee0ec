// A host in C++: looks a callsign up and prints each field's code and text, reading the
// record through std::string_view.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "OrlixCallBook.h"

int main(int argc, char** argv) {
    const std::string call = argc > 1 ? argv[1] : "QZ7KVM";
    std::vector<char> buffer(4096);
    const int result =
        LookupCall("cpp-host", call.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    if (result != LookupFound) {
        std::fprintf(stderr, "%s: lookup result %d\n", call.c_str(), result);
        return result;
    }
    // The code is the byte after each 0x01, whatever its value; the text runs to the next.
    const std::string_view record(buffer.data());
    std::size_t at = record.find(static_cast<char>(CallbookFieldSeparator));
    while (at != std::string_view::npos && at + 1 < record.size()) {
        const std::size_t next = record.find(static_cast<char>(CallbookFieldSeparator), at + 2);
        const auto code = static_cast<unsigned char>(record[at + 1]);
        const std::string_view text =
            record.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
        std::printf("0x%02X %.*s\n", code, static_cast<int>(text.size()), text.data());
        at = next;
    }
    return 0;
}
