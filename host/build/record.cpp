/*
 * Measures a record, then lays it out: the caller sizes a buffer with recordLength and has
 * writeRecord fill exactly that many bytes. A callsign W1AW with all other fields empty gives 40 +
 * 4 = 44.
 */
#include "record.hpp"

#include <cstring>

namespace callbookbuild {

std::uint64_t recordLength(const FieldTexts& texts) {
    std::uint64_t total = kRecordOverhead;
    for (std::string_view text : texts) total += text.size();
    return total;
}

std::size_t forbiddenByte(std::string_view text) {
    if (text.empty()) return std::string_view::npos;
    static_assert(CallbookFieldSeparator == 1, "the bytes a text cannot hold are 0x00 and 0x01");
    const void* nul = std::memchr(text.data(), 0, text.size());
    const std::size_t end =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data())
                       : text.size();
    // Searched only before the NUL, so the earlier of the two is returned: 'A' 0x01 'B' 0x00 gives
    // 1.
    const void* separator = std::memchr(text.data(), CallbookFieldSeparator, end);
    if (separator != nullptr)
        return static_cast<std::size_t>(static_cast<const char*>(separator) - text.data());
    return nul != nullptr ? end : std::string_view::npos;
}

void writeRecord(const FieldTexts& texts, char* out) {
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        *out++ = static_cast<char>(CallbookFieldSeparator);
        *out++ = static_cast<char>(static_cast<unsigned char>(kRecordFields[i].code));
        // An empty view may have a null data(), which memcpy must not be given even for no bytes.
        if (!texts[i].empty()) std::memcpy(out, texts[i].data(), texts[i].size());
        out += texts[i].size();
    }
}

}  // namespace callbookbuild
