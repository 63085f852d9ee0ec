// The built-in callbook record, written as a table of fields and turned into the exact
// bytes that LookupCall returns at compile time.
#ifndef ORLIXCALLBOOK_RECORD_HPP
#define ORLIXCALLBOOK_RECORD_HPP

#include <cstddef>
#include <string_view>

#include "OrlixCallBook.h"

namespace orlix {

// The callsign that LookupCall answers for, with its NUL.
inline constexpr char kLookupKey[] = "QZ7KVM";

struct Field {
    unsigned char code;
    std::string_view text;
};

// Every field in the order it is written. The one-line postal address is stored text of
// its own: it spells the street as "Lipova st. 17/23", unlike the street field.
inline constexpr Field kFields[] = {
    {CallbookFieldCallsign, "QZ7KVM"},
    {CallbookFieldGivenName, "Tavin"},
    {CallbookFieldFamilyName, "Pelmonorsky"},
    {CallbookFieldInitial, "R."},
    {CallbookFieldUnassigned06, ""},
    {CallbookFieldDate, "19650927"},
    {CallbookFieldStreet, "Lipova 17/23"},
    {CallbookFieldCity, "Novoberezk"},
    {CallbookFieldPostalCode, "61540"},
    {CallbookFieldUnassigned0B, ""},
    {CallbookFieldUnassigned0C, ""},
    {CallbookFieldLatitude, "51.275"},
    {CallbookFieldLongitude, "27.850"},
    {CallbookFieldGridLocator, "KO31WG"},
    {CallbookFieldPostalAddress, "Tavin Pelmonorsky, Lipova st. 17/23, Novoberezk"},
    {CallbookFieldEmail, "tavin@qz7.test"},
    {CallbookFieldWebPage, "qz7kvm.test/apiary/"},
    {CallbookFieldUnassigned13, ""},
    {CallbookFieldUnassigned14, ""},
    {CallbookFieldRemarks, "Prev.call: QZ4KVM; Hobby: Beekeeping"},
};

inline constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

constexpr std::size_t recordLength() {
    std::size_t length = 0;
    for (const Field& field : kFields) length += 2 + field.text.size();
    return length;
}

// Length of the record without and with its terminating NUL.
inline constexpr std::size_t kRecordLength = recordLength();
inline constexpr std::size_t kRecordSize = kRecordLength + 1;

struct RecordBytes {
    char bytes[kRecordSize];
};

constexpr RecordBytes buildRecord() {
    RecordBytes record{};
    std::size_t at = 0;
    for (const Field& field : kFields) {
        record.bytes[at++] = CallbookFieldSeparator;
        record.bytes[at++] = static_cast<char>(field.code);
        for (char c : field.text) record.bytes[at++] = c;
    }
    record.bytes[at] = '\0';
    return record;
}

inline constexpr RecordBytes kRecord = buildRecord();

// Codes run 0x02 to 0x14 without a gap, then 0xFF last.
constexpr bool codesInOrder() {
    for (std::size_t i = 0; i + 1 < kFieldCount; ++i)
        if (kFields[i].code != CallbookFieldCallsign + i) return false;
    return kFields[kFieldCount - 1].code == CallbookFieldRemarks;
}

// No text holds the NUL that would end the record or the separator that would split it.
constexpr bool textsClean() {
    for (const Field& field : kFields)
        for (char c : field.text)
            if (c == '\0' || c == CallbookFieldSeparator) return false;
    return true;
}

constexpr std::string_view fieldText(unsigned char code) {
    for (const Field& field : kFields)
        if (field.code == code) return field.text;
    return {};
}

static_assert(kFieldCount == 20, "one field for each code 0x02..0x14 and 0xFF");
static_assert(codesInOrder(), "fields must be written in ascending code order");
static_assert(textsClean(), "no field text may hold 0x00 or 0x01");
static_assert(kRecordLength == 233 && kRecordSize == 234, "hosts size their buffers by this");
static_assert(fieldText(CallbookFieldCallsign) == std::string_view(kLookupKey),
              "the record's callsign is the lookup key");
static_assert(fieldText(CallbookFieldEmail).size() == 14 &&
                  fieldText(CallbookFieldWebPage).size() == 19 &&
                  fieldText(CallbookFieldWebPage).back() == '/',
              "address fields keep their fixed lengths");
static_assert(kRecord.bytes[0] == CallbookFieldSeparator && kRecord.bytes[kRecordLength] == '\0');

}  // namespace orlix

#endif  // ORLIXCALLBOOK_RECORD_HPP
