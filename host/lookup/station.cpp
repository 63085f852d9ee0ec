#include "station.hpp"

#include <algorithm>
#include <charconv>

#include "OrlixCallBook.h"
#include "text.hpp"

namespace callbookhost {

const char* adifName(StationField field) {
    switch (field) {
        case StationField::Name:
            return "NAME";
        case StationField::Qth:
            return "QTH";
        case StationField::Address:
            return "ADDRESS";
        case StationField::GridSquare:
            return "GRIDSQUARE";
        case StationField::Lat:
            return "LAT";
        case StationField::Lon:
            return "LON";
        case StationField::Email:
            return "EMAIL";
        case StationField::Web:
            return "WEB";
    }
    return "";
}

bool adifLocation(std::string_view degrees, bool latitude, std::string& location) {
    while (!degrees.empty() && (degrees.front() == ' ' || degrees.front() == '\t'))
        degrees.remove_prefix(1);
    while (!degrees.empty() && (degrees.back() == ' ' || degrees.back() == '\t'))
        degrees.remove_suffix(1);
    bool negative = false;
    if (!degrees.empty() && (degrees[0] == '-' || degrees[0] == '+')) {
        negative = degrees[0] == '-';
        degrees.remove_prefix(1);
    }
    const std::size_t point = degrees.find('.');
    const std::string_view whole = degrees.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : degrees.substr(point + 1);
    auto digitsOnly = [](std::string_view text) {
        for (char c : text)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (whole.empty() && fraction.empty()) return false;
    if (point != std::string_view::npos && fraction.empty()) return false;
    if (!digitsOnly(whole) || !digitsOnly(fraction)) return false;

    std::size_t leading = 0;  // zeros before the whole degrees do not count
    while (leading + 1 < whole.size() && whole[leading] == '0') ++leading;
    const std::string_view significant = whole.substr(leading);
    if (significant.size() > 3) return false;
    long wholeDegrees = 0;
    for (char c : significant) wholeDegrees = wholeDegrees * 10 + (c - '0');
    bool fractionIsZero = true;
    for (char c : fraction) fractionIsZero = fractionIsZero && c == '0';
    const long limit = latitude ? 90 : 180;
    if (wholeDegrees > limit || (wholeDegrees == limit && !fractionIsZero)) return false;

    // Thousandths of a minute: the fraction times 60000, worked out digit by digit from
    // the right so that no digit of the text is lost to floating point.
    long carry = 0;
    int firstDroppedDigit = 0;
    for (std::size_t i = fraction.size(); i-- > 0;) {
        const long product = (fraction[i] - '0') * 60000L + carry;
        if (i == 0) firstDroppedDigit = static_cast<int>(product % 10);
        carry = product / 10;
    }
    long milliMinutes = carry + (firstDroppedDigit >= 5 ? 1 : 0);
    if (milliMinutes >= 60000) {
        milliMinutes -= 60000;
        ++wholeDegrees;
    }
    if (wholeDegrees == 0 && milliMinutes == 0) negative = false;

    // "XDDD MM.MMM": at most 180 degrees, minutes below 60, every place written.
    char text[] = "XDDD MM.MMM";
    text[0] = latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
    auto put = [&text](std::size_t at, std::size_t places, long number) {
        for (std::size_t i = places; i-- > 0; number /= 10)
            text[at + i] = static_cast<char>('0' + number % 10);
    };
    put(1, 3, wholeDegrees);
    put(5, 2, milliMinutes / 1000);
    put(8, 3, milliMinutes % 1000);
    location.assign(text, sizeof text - 1);
    return true;
}

void appendAdifField(std::string& out, std::string_view name, std::string_view data) {
    char length[24];
    const auto digits = static_cast<std::size_t>(
        std::to_chars(length, length + sizeof length, data.size()).ptr - length);
    // One growth of `out`, then each part copied into place.
    const std::size_t start = out.size();
    out.resize(start + name.size() + digits + data.size() + 3);
    char* at = &out[start];
    *at++ = '<';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = ':';
    at = std::copy(length, length + digits, at);
    *at++ = '>';
    std::copy(data.begin(), data.end(), at);
}

void stationValues(const Record& record, std::vector<StationValue>& values,
                   std::vector<std::string>& warnings) {
    values.clear();
    // The first field of each code is the one read, as a host reading a record would.
    std::string_view text[256];
    bool seen[256] = {};
    for (const RecordField& field : record.fields) {
        if (field.code < 0 || seen[field.code]) continue;
        seen[field.code] = true;
        text[field.code] = field.text;
    }
    auto add = [&values](StationField field, std::string_view value) {
        if (!value.empty()) values.push_back({field, std::string(value)});
    };
    const std::string_view given = text[CallbookFieldGivenName];
    const std::string_view family = text[CallbookFieldFamilyName];
    std::string name(given);
    if (!given.empty() && !family.empty()) name += ' ';
    name += family;
    add(StationField::Name, name);
    add(StationField::Qth, text[CallbookFieldCity]);
    add(StationField::Address, text[CallbookFieldPostalAddress]);
    add(StationField::GridSquare, text[CallbookFieldGridLocator]);
    for (const bool latitude : {true, false}) {
        const std::string_view degrees =
            text[latitude ? CallbookFieldLatitude : CallbookFieldLongitude];
        if (degrees.empty()) continue;
        std::string location;
        if (adifLocation(degrees, latitude, location)) {
            add(latitude ? StationField::Lat : StationField::Lon, location);
        } else {
            std::string shown = "'";
            appendTerminalText(shown, degrees.substr(0, 40));
            warnings.push_back(std::string(latitude ? "latitude " : "longitude ") + shown +
                               "' is not a decimal number from " +
                               (latitude ? "-90 to 90" : "-180 to 180"));
        }
    }
    add(StationField::Email, text[CallbookFieldEmail]);
    add(StationField::Web, text[CallbookFieldWebPage]);
}

}  // namespace callbookhost
