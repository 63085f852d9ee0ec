#include "contact.hpp"

#include "station.hpp"

namespace callbookhost {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

}  // namespace

bool contactCall(const adif::Unit& record, std::string& call) {
    const adif::Field* found = nullptr;
    const char* const bytes = record.bytes.data();
    for (const adif::Field& field : record.fields) {
        if (field.nameLength != 4) continue;
        const char* name = bytes + field.tag + 1;
        if (upper(name[0]) != 'C' || upper(name[1]) != 'A' || upper(name[2]) != 'L' ||
            upper(name[3]) != 'L')
            continue;
        if (found != nullptr) return false;
        found = &field;
    }
    if (found == nullptr) return false;
    const char* begin = bytes + found->data;
    const char* end = begin + found->dataLength;
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    call.assign(begin, end);
    for (char& c : call) c = upper(c);
    return !call.empty();
}

const adif::FieldSet& stationFieldSet() {
    static const adif::FieldSet set = makeStationFieldSet();
    return set;
}

}  // namespace callbookhost
