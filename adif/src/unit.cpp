#include "adif/unit.hpp"

#include <algorithm>

namespace adif {

bool sameName(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

long lineBreaks(const char* bytes, std::size_t size, int next) {
    if (size == 0) return 0;
    // Written as a plain count so that the compiler makes it a vector loop.
    long breaks = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        breaks += (bytes[i] == '\n') | ((bytes[i] == '\r') & (bytes[i + 1] != '\n'));
    const char last = bytes[size - 1];
    breaks += last == '\n' || (last == '\r' && next != '\n');
    return breaks;
}

long Unit::lineAt(std::size_t offset) const {
    offset = std::min(offset, bytes.size());
    const int next = offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : -1;
    return line + lineBreaks(bytes.data(), offset, next);
}

}  // namespace adif
