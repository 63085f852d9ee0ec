// The fields of a callbook record, in the order a record holds them: each code with the
// name the host programs show it by and its key in JSON output. One table for the
// programs that read records and for callbook-build, which writes them.
#ifndef ORLIXCALLBOOK_HOST_RECORD_FIELDS_HPP
#define ORLIXCALLBOOK_HOST_RECORD_FIELDS_HPP

#include <cstddef>

#include "OrlixCallBook.h"

namespace callbookhost {

struct RecordFieldInfo {
    int code;
    const char* name;  // as a table shows it, e.g. "Grid locator"
    const char* key;   // in JSON output, e.g. "grid"; null for the fields that carry nothing
};

constexpr RecordFieldInfo kRecordFields[] = {
    {CallbookFieldCallsign, "Callsign", "callsign"},
    {CallbookFieldGivenName, "Given name", "givenName"},
    {CallbookFieldFamilyName, "Family name", "familyName"},
    {CallbookFieldInitial, "Initial", "initial"},
    {CallbookFieldUnassigned06, "Unassigned", nullptr},
    {CallbookFieldDate, "Date", "date"},
    {CallbookFieldStreet, "Street", "street"},
    {CallbookFieldCity, "City", "city"},
    {CallbookFieldPostalCode, "Postal code", "postalCode"},
    {CallbookFieldUnassigned0B, "Unassigned", nullptr},
    {CallbookFieldUnassigned0C, "Unassigned", nullptr},
    {CallbookFieldLatitude, "Latitude", "latitude"},
    {CallbookFieldLongitude, "Longitude", "longitude"},
    {CallbookFieldGridLocator, "Grid locator", "grid"},
    {CallbookFieldPostalAddress, "Postal address", "postalAddress"},
    {CallbookFieldEmail, "E-mail", "email"},
    {CallbookFieldWebPage, "Web page", "webPage"},
    {CallbookFieldUnassigned13, "Unassigned", nullptr},
    {CallbookFieldUnassigned14, "Unassigned", nullptr},
    {CallbookFieldRemarks, "Remarks", "remarks"},
};

// A record holds every one of these fields, once, in this order.
constexpr std::size_t kRecordFieldCount = sizeof kRecordFields / sizeof kRecordFields[0];

// Where `code` stands in kRecordFields; kRecordFieldCount for a code a record does not hold.
constexpr std::size_t recordFieldIndex(int code) {
    for (std::size_t i = 0; i < kRecordFieldCount; ++i)
        if (kRecordFields[i].code == code) return i;
    return kRecordFieldCount;
}

namespace recordfields {
constexpr bool ascending() {
    for (std::size_t i = 1; i < kRecordFieldCount; ++i)
        if (kRecordFields[i - 1].code >= kRecordFields[i].code) return false;
    return true;
}
}  // namespace recordfields

static_assert(kRecordFieldCount == 20, "a record holds 20 fields");
static_assert(kRecordFields[0].code == CallbookFieldCallsign, "the callsign comes first");
static_assert(kRecordFields[kRecordFieldCount - 1].code == CallbookFieldRemarks,
              "the remarks come last");
static_assert(recordfields::ascending(), "the fields are in ascending order of code");
static_assert(recordFieldIndex(CallbookFieldGridLocator) == 13, "codes are found by index");

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_RECORD_FIELDS_HPP
