#include "record.hpp"

#include <cstring>

namespace callbookbuild {

std::uint64_t recordLength(const FieldTexts& texts) {
    std::uint64_t total = kRecordOverhead;
    for (std::string_view text : texts) total += text.size();
    return total;
}

std::size_t forbiddenByte(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) <= CallbookFieldSeparator) return i;
    return std::string_view::npos;
}

void writeRecord(const FieldTexts& texts, char* out) {
    for (std::size_t i = 0; i < kRecordFieldCount; ++i) {
        *out++ = static_cast<char>(CallbookFieldSeparator);
        *out++ = static_cast<char>(static_cast<unsigned char>(kRecordFields[i].code));
        if (!texts[i].empty()) std::memcpy(out, texts[i].data(), texts[i].size());
        out += texts[i].size();
    }
}

}  // namespace callbookbuild
