#include "record_reader.hpp"

#include <cstring>

#include "OrlixCallBook.h"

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
        const int code = static_cast<unsigned char>(*at++);
        next = static_cast<const char*>(
            std::memchr(at, CallbookFieldSeparator, static_cast<std::size_t>(end - at)));
        if (next == nullptr) next = end;
        record.fields.push_back({code, view(at, next)});
        at = next;
    }
}

namespace {

struct KnownField {
    int code;
    const char* name;
    const char* key;
};

constexpr KnownField kKnownFields[] = {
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

const KnownField* findKnown(int code) {
    for (const KnownField& known : kKnownFields)
        if (known.code == code) return &known;
    return nullptr;
}

}  // namespace

const char* fieldName(int code) {
    const KnownField* known = findKnown(code);
    return known != nullptr ? known->name : "";
}

const char* fieldKey(int code) {
    const KnownField* known = findKnown(code);
    return known != nullptr ? known->key : nullptr;
}

}  // namespace callbookhost
