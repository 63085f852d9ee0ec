#include "station.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text.hpp"

namespace callbookhost {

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

namespace {

// The record field codes that station fields are made from, each with a place of its own
// in StationTexts; every other code has place 0.
struct CodePlaces {
    static constexpr std::size_t kMost = 2 * kStationFieldCount + 1;
    unsigned char of[256] = {};
    std::size_t count = 1;
    constexpr CodePlaces() {
        for (const StationFieldSpec& entry : kStationFields)
            for (int code : entry.codes)
                if (of[code & 255] == 0) of[code & 255] = static_cast<unsigned char>(count++);
    }
};
constexpr CodePlaces kCodePlaces;
static_assert(kCodePlaces.count <= CodePlaces::kMost, "a place for each code");

// The text of the first field of each code that a station field is made from (as a host
// reading a record would read it), empty for a code the record lacks.
class StationTexts {
  public:
    explicit StationTexts(const Record& record) {
        bool seen[CodePlaces::kMost] = {};
        for (const RecordField& field : record.fields) {
            if (field.code < 0) continue;
            const std::size_t place = kCodePlaces.of[field.code & 255];
            if (place == 0 || seen[place]) continue;
            seen[place] = true;
            texts_[place] = field.text;
        }
    }
    std::string_view operator[](int code) const { return texts_[kCodePlaces.of[code & 255]]; }

  private:
    std::string_view texts_[CodePlaces::kMost];  // [0] stays empty
};

// Whether any of the 8 bytes at `at` is a control character (below 0x20, or 0x7F): a byte
// below 0x20 is one that borrows when 0x20 is taken from it, and has its top bit clear.
bool controlIn8(const char* at) {
    constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255, kTops = kOnes * 0x80;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const std::uint64_t deleted = word ^ (kOnes * 0x7F);
    return (((word - kOnes * 0x20) & ~word) | ((deleted - kOnes) & ~deleted)) & kTops;
}

// The first byte of `text` that a reader of a log could split on, or npos.
std::size_t splittingByte(std::string_view text, bool lineBreaks) {
    // Eight bytes at a time up to the first eight with a control character in them.
    std::size_t i = 0;
    while (i + 8 <= text.size() && !controlIn8(text.data() + i)) i += 8;
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F) continue;
        if (lineBreaks && (byte == '\r' || byte == '\n')) continue;
        return i;
    }
    return std::string_view::npos;
}

std::string quoted(std::string_view text) {
    std::string shown = "'";
    appendTerminalText(shown, text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    return shown + "'";
}

// The value of a row made of text as it is, or of a full name.
std::string textValue(const StationFieldSpec& entry, const StationTexts& text) {
    const std::string_view first = text[entry.codes[0]];
    std::string value(first);
    if (entry.source == StationSource::FullName) {
        const std::string_view family = text[entry.codes[1]];
        if (!first.empty() && !family.empty()) value += ' ';
        value += family;
    }
    return value;
}

// "QTH 'a', EMAIL 'b' and WEB 'c' hold control characters", from "QTH 'a'", ...
StationProblem controlProblem(const std::vector<std::string>& shown) {
    std::string reason;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) reason += i + 1 == shown.size() ? " and " : ", ";
        reason += shown[i];
    }
    reason += shown.size() == 1 ? " holds a control character" : " hold control characters";
    return {reason, {}};
}

// LAT and LON, inserted into `values` at `at` when the record has both and both are
// good; otherwise neither, and a problem when the record has either.
void addLocation(const StationTexts& text, std::vector<StationValue>& values, std::size_t at,
                 std::vector<StationProblem>& problems) {
    const StationField pair[2] = {std::min(kLatitudeField, kLongitudeField),
                                  std::max(kLatitudeField, kLongitudeField)};
    StationValue made[2];
    std::string reasons;
    int halves = 0;
    for (int i = 0; i < 2; ++i) {
        const StationFieldSpec& entry = specOf(pair[i]);
        const std::string_view degrees = text[entry.codes[0]];
        if (degrees.empty()) continue;
        ++halves;
        const bool latitude = entry.source == StationSource::Latitude;
        made[i].field = pair[i];
        if (adifLocation(degrees, latitude, made[i].value)) continue;
        if (!reasons.empty()) reasons += " and ";
        reasons += std::string(latitude ? "latitude " : "longitude ") + quoted(degrees) +
                   " is not a decimal number from " + (latitude ? "-90 to 90" : "-180 to 180");
    }
    if (halves == 2 && reasons.empty()) {
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), std::begin(made),
                      std::end(made));
        return;
    }
    if (halves == 0) return;
    if (reasons.empty())
        reasons = text[specOf(kLatitudeField).codes[0]].empty()
                      ? "the record has a longitude but no latitude"
                      : "the record has a latitude but no longitude";
    problems.push_back(
        {reasons, std::string(adifName(kLatitudeField)) + " and " + adifName(kLongitudeField)});
}

}  // namespace

void stationValues(const Record& record, std::vector<StationValue>& values,
                   std::vector<StationProblem>& problems) {
    values.clear();
    problems.clear();
    const StationTexts text(record);
    std::vector<std::string> controlled;  // the values left out for their control characters
    std::size_t locationAt = std::string_view::npos;
    for (int row = 0; row < kStationFieldCount; ++row) {
        const StationFieldSpec& entry = kStationFields[row];
        if (entry.source == StationSource::Latitude || entry.source == StationSource::Longitude) {
            // Both are made at once, where the first of them stands.
            if (locationAt == std::string_view::npos) locationAt = values.size();
            continue;
        }
        std::string value = textValue(entry, text);
        if (value.empty()) continue;
        if (splittingByte(value, entry.lineBreaks) != std::string_view::npos) {
            controlled.push_back(std::string(entry.adifName) + " " + quoted(value));
            continue;
        }
        values.push_back({static_cast<StationField>(row), std::move(value)});
    }
    addLocation(text, values, locationAt, problems);
    if (!controlled.empty()) problems.push_back(controlProblem(controlled));
}

std::string describeProblems(const std::vector<StationProblem>& problems, const char* verb) {
    std::string text;
    for (const StationProblem& problem : problems) {
        if (!text.empty()) text += "; ";
        text += problem.reason + "; ";
        if (!problem.fields.empty()) text += problem.fields + " ";
        text += verb;
    }
    return text;
}

std::string stationFieldSource(StationField field) {
    const StationFieldSpec& entry = specOf(field);
    auto named = [](int code) {
        std::string name = fieldName(code);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const char hex[] = "0123456789ABCDEF";
        return name + " (0x" + hex[(code >> 4) & 0xF] + hex[code & 0xF] + ")";
    };
    std::string text = named(entry.codes[0]);
    switch (entry.source) {
        case StationSource::Text:
            break;
        case StationSource::FullName:
            text +=
                ", a blank, " + named(entry.codes[1]) + "; either alone when the other is empty";
            break;
        case StationSource::Latitude:
        case StationSource::Longitude: {
            const bool latitude = entry.source == StationSource::Latitude;
            text += std::string(", decimal degrees as ADIF's location XDDD MM.MMM, ") +
                    (latitude ? "N or S" : "E or W") + "; written with " +
                    adifName(latitude ? kLongitudeField : kLatitudeField) + " or not at all";
            break;
        }
    }
    if (entry.lineBreaks) text += "; may hold CR and LF";
    return text;
}

std::string stationFieldList() {
    std::string list;
    for (int row = 0; row < kStationFieldCount; ++row) {
        if (row > 0) list += row + 1 == kStationFieldCount ? " and " : ", ";
        list += kStationFields[row].adifName;
    }
    return list;
}

}  // namespace callbookhost
