#include "contact.hpp"

#include <cstdint>
#include <cstring>

#include "station.hpp"

namespace callbookhost {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the 4 bytes at `name` are "CALL" in any case, compared as one word: a byte with
// the case bit set is the lower-case letter only when it is that letter in either case.
bool isCall(const char* name) {
    std::uint32_t word, call;
    std::memcpy(&word, name, sizeof word);
    std::memcpy(&call, "call", sizeof call);
    return (word | 0x20202020u) == call;
}

static_assert(kStationFieldCount <= static_cast<int>(adif::FieldSet::kMaxNames),
              "every station field has a slot");

adif::FieldSet makeStationFieldSet() {
    adif::FieldSet set;
    for (int i = 0; i < kStationFieldCount; ++i) set.add(adifName(static_cast<StationField>(i)));
    // LAT and LON are one location: filled and replaced together.
    set.fillTogether(static_cast<int>(kLatitudeField), static_cast<int>(kLongitudeField));
    return set;
}

// The data of the record's one CALL with blanks at both ends removed; false for none.
bool callData(const adif::Unit& record, std::string_view& data) {
    const adif::Field* found = nullptr;
    const char* const bytes = record.bytes.data();
    for (const adif::Field& field : record.fields) {
        if (field.nameLength != 4 || !isCall(bytes + field.tag + 1)) continue;
        if (found != nullptr) return false;
        found = &field;
    }
    if (found == nullptr) return false;
    const char* begin = bytes + found->data;
    const char* end = begin + found->dataLength;
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    data = std::string_view(begin, static_cast<std::size_t>(end - begin));
    return !data.empty();
}

// `data` with its ASCII letters in upper case, into `call`.
void upperCopy(std::string_view data, std::string& call) {
    call.assign(data.data(), data.size());
    for (char& c : call) c = upper(c);
}

}  // namespace

bool contactCall(const adif::Unit& record, std::string& call) {
    std::string_view data;
    if (!callData(record, data)) return false;
    upperCopy(data, call);
    return true;
}

bool contactCallView(const adif::Unit& record, std::string& upper, std::string_view& call) {
    std::string_view data;
    if (!callData(record, data)) return false;
    // One look at each byte for a lower-case letter or a NUL, most often finding neither.
    bool plain = true;
    for (char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (static_cast<unsigned char>(byte - 'a') < 26 || byte == 0) {
            plain = false;
            break;
        }
    }
    if (plain) {
        call = data;
        return true;
    }
    if (data.find('\0') != std::string_view::npos) return false;
    upperCopy(data, upper);
    call = upper;
    return true;
}

const adif::FieldSet& stationFieldSet() {
    static const adif::FieldSet set = makeStationFieldSet();
    return set;
}

}  // namespace callbookhost
