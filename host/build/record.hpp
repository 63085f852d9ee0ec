// A station's callbook record put together from its field texts: every field of the
// record in order, an empty one as its separator and code alone.
#ifndef ORLIXCALLBOOK_BUILD_RECORD_HPP
#define ORLIXCALLBOOK_BUILD_RECORD_HPP

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record_fields.hpp"

namespace callbookbuild {

using callbookhost::kRecordFieldCount;
using callbookhost::kRecordFields;
using callbookhost::recordFieldIndex;

// The texts of a record's fields, by their place in kRecordFields.
using FieldTexts = std::array<std::string_view, kRecordFieldCount>;

// The longest record a module can hand out: a host's bufferSize is a signed 32-bit int
// that must be strictly larger than the record and its NUL.
constexpr std::uint64_t kMaxRecordLength = INT_MAX - 2;
static_assert(kMaxRecordLength + 2 == 0x7FFFFFFF, "bufferSize is a 32-bit int");

// Two bytes for each field's separator and code, before its text.
constexpr std::uint64_t kRecordOverhead = 2 * kRecordFieldCount;
static_assert(kRecordOverhead == 40, "an empty record is 40 bytes");

// The length of the record made of fields whose texts are `lengths` bytes long.
constexpr std::uint64_t recordLength(const std::array<std::uint64_t, kRecordFieldCount>& lengths) {
    std::uint64_t total = kRecordOverhead;
    for (std::uint64_t length : lengths) total += length;
    return total;
}

std::uint64_t recordLength(const FieldTexts& texts);

// Where the first byte a field's text cannot hold (0x00 or 0x01) is in `text`; npos when
// there is none.
std::size_t forbiddenByte(std::string_view text);

// Writes the record of `texts` at `out`, which holds recordLength(texts) bytes; no NUL.
void writeRecord(const FieldTexts& texts, char* out);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_RECORD_HPP
