/*
 * Splits a record into views of the caller's bytes, found with memchr and not copied, and looks
 * field codes up in kRecordFields. Splitting checks no code against that table, so unknown,
 * repeated or misplaced fields are kept as they come. A caller passes each code on to fieldName or
 * fieldKey, which share findKnown.
 */
#include "record_reader.hpp"

#include <cstring>

#include "OrlixCallBook.h"
#include "record_fields.hpp"

namespace callbookhost {

void readRecord(const char* bytes, std::size_t size, Record& record) {
    record.fields.clear();
    record.leading = {};
    record.length = 0;
    record.terminated = false;
    if (bytes == nullptr || size == 0) return;
    const void* nul = std::memchr(bytes, '\0', size);
    record.terminated = nul != nullptr;
    record.length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;

    const char* at = bytes;
    const char* const end = bytes + record.length;
    auto view = [](const char* from, const char* to) {
        return std::string_view(from, static_cast<std::size_t>(to - from));
    };
    const char* next =
        static_cast<const char*>(std::memchr(at, CallbookFieldSeparator, record.length));
    if (next == nullptr) next = end;
    record.leading = view(at, next);
    at = next;

    while (at < end) {  // *at is a separator
        ++at;
        if (at == end) {
            record.fields.push_back({-1, {}});
            break;
        }
        // Unsigned, so that a code byte of 0xFF becomes 255 and not the -1 that marks a missing
        // code.
        const int code = static_cast<unsigned char>(*at++);
        // The search starts after the code byte, so a separator in that place counts as a code: 01
        // 01 41 gives code 1 with text "A".
        next = static_cast<const char*>(
            std::memchr(at, CallbookFieldSeparator, static_cast<std::size_t>(end - at)));
        if (next == nullptr) next = end;
        record.fields.push_back({code, view(at, next)});
        at = next;
    }
}

namespace {

const RecordFieldInfo* findKnown(int code) {
    const std::size_t index = recordFieldIndex(code);
    return index < kRecordFieldCount ? &kRecordFields[index] : nullptr;
}

}  // namespace

const char* fieldName(int code) {
    const RecordFieldInfo* known = findKnown(code);
    return known != nullptr ? known->name : "";
}

const char* fieldKey(int code) {
    const RecordFieldInfo* known = findKnown(code);
    return known != nullptr ? known->key : nullptr;
}

}  // namespace callbookhost
