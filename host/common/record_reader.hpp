// Reading a callbook record as a host does: split at every 0x01, take the byte after each
// separator as the field's code whatever its value, and the bytes up to the next
// separator as its text. The reader never reads past the bytes it is given, so a record
// from any provider, however malformed, can be shown. Shared by callbook-lookup and
// callbook-check.
#ifndef ORLIXCALLBOOK_HOST_RECORD_READER_HPP
#define ORLIXCALLBOOK_HOST_RECORD_READER_HPP

#include <cstddef>
#include <string_view>
#include <vector>

namespace callbookhost {

struct RecordField {
    int code;               // 0..255, or -1 when the record ends right after a separator
    std::string_view text;  // into the bytes read; may be empty
};

// Views into the bytes read: valid while they are.
struct Record {
    std::vector<RecordField> fields;
    std::string_view leading;  // bytes before the first separator (none in a well-formed record)
    bool terminated = true;    // false when no NUL was found within the given bytes
    std::size_t length = 0;    // bytes before the NUL (or all of them, when none was found)
};

// Reads the record in bytes[0, size) into `record`: up to its first NUL, or all of it
// when there is none. Reusing one Record keeps its storage from call to call.
void readRecord(const char* bytes, std::size_t size, Record& record);

inline Record readRecord(const char* bytes, std::size_t size) {
    Record record;
    readRecord(bytes, size, record);
    return record;
}

// Name of a field code as the table shows it, e.g. "Grid locator"; empty for codes that
// are not known.
const char* fieldName(int code);

// Key of a field code in the JSON output, e.g. "grid"; null for unassigned and unknown codes.
const char* fieldKey(int code);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_RECORD_READER_HPP
