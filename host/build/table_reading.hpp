// What the table readers share: where their bytes come from and what they report.
#ifndef ORLIXCALLBOOK_BUILD_TABLE_READING_HPP
#define ORLIXCALLBOOK_BUILD_TABLE_READING_HPP

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace callbookbuild {

// Reads up to `size` bytes into `into`, setting `got` (0 at the end of the table); false
// on a read error, which the source's owner knows the reason for.
using ByteSource = std::function<bool(char* into, std::size_t size, std::size_t& got)>;

struct TableWarning {
    long line;
    std::string message;
};

// What reading a table came to, beside the stations it added.
struct TableReport {
    std::vector<TableWarning> warnings;  // in the order of the table
    bool readFailed = false;             // the source failed; nothing more is said
    long errorLine = 0;                  // where `error` is, when it is not empty
    std::string error;                   // what is wrong with the table; empty when nothing
};

// A byte as a message shows it: "0x01", or "NUL" for 0x00.
std::string byteName(unsigned char byte);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_TABLE_READING_HPP
