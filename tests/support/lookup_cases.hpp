// The cases every binding of LookupCall must answer alike, and the record it must return,
// written out here independently of the library's own table.
#ifndef ORLIXCALLBOOK_TESTS_LOOKUP_CASES_HPP
#define ORLIXCALLBOOK_TESTS_LOOKUP_CASES_HPP

#include <climits>
#include <string>
#include <vector>

#include "OrlixCallBook.h"
#include "expected_record.h"

namespace orlixtest {

using LookupFn = LookupCallFunction;

// One way of reaching LookupCall: linked, or bound from a loaded module by name or ordinal.
struct Binding {
    const char* name;
    LookupFn fn;
};

// Record length without and with its NUL, as hosts size their buffers by them.
inline constexpr int kRecordLength = ORLIXTEST_RECORD_LENGTH;
inline constexpr int kRecordSize = ORLIXTEST_RECORD_SIZE;

// The same record as fields, to check how it splits.
struct ExpectedField {
    unsigned char code;
    const char* text;
};

inline const std::vector<ExpectedField>& expectedFields() {
    static const std::vector<ExpectedField> fields = {
        {0x02, "QZ7KVM"},
        {0x03, "Tavin"},
        {0x04, "Pelmonorsky"},
        {0x05, "R."},
        {0x06, ""},
        {0x07, "19650927"},
        {0x08, "Lipova 17/23"},
        {0x09, "Novoberezk"},
        {0x0A, "61540"},
        {0x0B, ""},
        {0x0C, ""},
        {0x0D, "51.275"},
        {0x0E, "27.850"},
        {0x0F, "KO31WG"},
        {0x10, "Tavin Pelmonorsky, Lipova st. 17/23, Novoberezk"},
        {0x11, "tavin@qz7.test"},
        {0x12, "qz7kvm.test/apiary/"},
        {0x13, ""},
        {0x14, ""},
        {0xFF, "Prev.call: QZ4KVM; Hobby: Beekeeping"},
    };
    return fields;
}

// The record's bytes with its terminating NUL.
inline std::string expectedRecord() {
    static_assert(sizeof ORLIXTEST_EXPECTED_RECORD == ORLIXTEST_RECORD_SIZE);
    return std::string(ORLIXTEST_EXPECTED_RECORD, sizeof ORLIXTEST_EXPECTED_RECORD);
}

struct LookupCase {
    const char* name;
    const char* context;  // nullptr passes a null pointer
    const char* call;     // nullptr passes a null pointer
    int bufferSize;
    int expected;
    bool nullBuffer;  // pass a null buffer instead of a real one
};

// Room that each case's real buffer has, beyond any size a case declares.
inline constexpr int kBufferCapacity = 65536;

// The fixed order of the checks (context, then callsign, then size), the exact-match rule
// and the size rule, one row each.
inline const std::vector<LookupCase>& lookupCases() {
    static const std::vector<LookupCase> cases = {
        // context first: neither the callsign nor the size is looked at
        {"empty context, key, large buffer", "", "QZ7KVM", 4096, LookupNoContext, false},
        {"empty context, unknown call, size 0", "", "N0CALL", 0, LookupNoContext, false},
        {"empty context, key, negative size", "", "QZ7KVM", -1, LookupNoContext, false},
        {"null context, key, large buffer", nullptr, "QZ7KVM", 4096, LookupNoContext, false},
        {"empty context, null call", "", nullptr, 4096, LookupNoContext, false},
        {"empty context, null buffer", "", "QZ7KVM", 4096, LookupNoContext, true},
        // success: smallest size accepted, and sizes far larger
        {"blank context, key, size 235", " ", "QZ7KVM", 235, LookupFound, false},
        {"key, size 236", "ctx", "QZ7KVM", 236, LookupFound, false},
        {"key, size 256", "ctx", "QZ7KVM", 256, LookupFound, false},
        {"key, size 65536", "ctx", "QZ7KVM", kBufferCapacity, LookupFound, false},
        {"8-bit context", "\xff\x01", "QZ7KVM", 256, LookupFound, false},
        // the size rule: strictly larger than the record and its NUL
        {"key, size 234", "ctx", "QZ7KVM", 234, LookupBufferTooSmall, false},
        {"key, size 233", "ctx", "QZ7KVM", 233, LookupBufferTooSmall, false},
        {"key, size 1", "ctx", "QZ7KVM", 1, LookupBufferTooSmall, false},
        {"key, size 0", "ctx", "QZ7KVM", 0, LookupBufferTooSmall, false},
        {"key, size -1", "ctx", "QZ7KVM", -1, LookupBufferTooSmall, false},
        {"key, size -235", "ctx", "QZ7KVM", -235, LookupBufferTooSmall, false},
        {"key, size INT_MIN", "ctx", "QZ7KVM", INT_MIN, LookupBufferTooSmall, false},
        {"key, null buffer", "ctx", "QZ7KVM", 4096, LookupBufferTooSmall, true},
        // the callsign before the size
        {"unknown call, size 0", "ctx", "N0CALL", 0, LookupNotFound, false},
        {"unknown call, negative size", "ctx", "N0CALL", INT_MIN, LookupNotFound, false},
        {"unknown call, null buffer", "ctx", "N0CALL", 4096, LookupNotFound, true},
        {"null call", "ctx", nullptr, 4096, LookupNotFound, false},
        // exact match only: case, blanks, prefixes, suffixes, length
        {"lower case", "ctx", "qz7kvm", 4096, LookupNotFound, false},
        {"one letter lower", "ctx", "QZ7KVm", 4096, LookupNotFound, false},
        {"trailing blank", "ctx", "QZ7KVM ", 4096, LookupNotFound, false},
        {"leading blank", "ctx", " QZ7KVM", 4096, LookupNotFound, false},
        {"trailing line feed", "ctx", "QZ7KVM\n", 4096, LookupNotFound, false},
        {"portable suffix", "ctx", "QZ7KVM/P", 4096, LookupNotFound, false},
        {"country prefix", "ctx", "DL/QZ7KVM", 4096, LookupNotFound, false},
        {"one byte short", "ctx", "QZ7KV", 4096, LookupNotFound, false},
        {"one byte long", "ctx", "QZ7KVMX", 4096, LookupNotFound, false},
        {"last byte differs", "ctx", "QZ7KVN", 4096, LookupNotFound, false},
        {"first byte differs", "ctx", "RZ7KVM", 4096, LookupNotFound, false},
        {"previous callsign", "ctx", "QZ4KVM", 4096, LookupNotFound, false},
        {"empty call", "ctx", "", 4096, LookupNotFound, false},
        {"8-bit call", "ctx", "QZ7KVM\xff", 4096, LookupNotFound, false},
    };
    return cases;
}

}  // namespace orlixtest

#endif  // ORLIXCALLBOOK_TESTS_LOOKUP_CASES_HPP
