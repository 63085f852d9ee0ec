/*
 * Spells a byte for messages from its two halves: 0x1F takes digits[1], then digits[15].
 */
#include "table_reading.hpp"

namespace callbookbuild {

std::string byteName(unsigned char byte) {
    if (byte == 0) return "NUL";
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0xF];
}

}  // namespace callbookbuild
