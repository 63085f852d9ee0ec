// A callbook record's station fields as ADIF (the log format) names them: what
// callbook-lookup writes into a log's contacts with --adif and shows with --format adif.
// Every station field is one row of kStationFields; the field numbers, their count, the
// lookup by name, the --help text and the documentation's lists all come from it.
#ifndef ORLIXCALLBOOK_HOST_STATION_HPP
#define ORLIXCALLBOOK_HOST_STATION_HPP

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "OrlixCallBook.h"
#include "record_reader.hpp"

namespace callbookhost {

// How a station field's value is made from the record's fields (codes[0], codes[1]).
enum class StationSource : std::uint8_t {
    Text,       // the text of codes[0] as it is
    FullName,   // codes[0] (given name), a blank, codes[1] (family name); either alone
    Latitude,   // decimal degrees in codes[0] as ADIF's location, N or S
    Longitude,  // the same, E or W
};

struct StationFieldSpec {
    const char* adifName;  // upper case, as ADIF names the field
    int codes[2];          // the record's field codes it is made from; 0 for none
    StationSource source;
    bool lineBreaks;  // the field's ADIF type (MultilineString) allows CR and LF in it
};

// The fields, in the order they are written into a contact. LAT and LON are one location:
// both or neither are written.
inline constexpr StationFieldSpec kStationFields[] = {
    {"NAME", {CallbookFieldGivenName, CallbookFieldFamilyName}, StationSource::FullName, false},
    {"QTH", {CallbookFieldCity, 0}, StationSource::Text, false},
    {"ADDRESS", {CallbookFieldPostalAddress, 0}, StationSource::Text, true},
    {"GRIDSQUARE", {CallbookFieldGridLocator, 0}, StationSource::Text, false},
    {"LAT", {CallbookFieldLatitude, 0}, StationSource::Latitude, false},
    {"LON", {CallbookFieldLongitude, 0}, StationSource::Longitude, false},
    {"EMAIL", {CallbookFieldEmail, 0}, StationSource::Text, false},
    {"WEB", {CallbookFieldWebPage, 0}, StationSource::Text, false},
};

constexpr int kStationFieldCount = static_cast<int>(std::size(kStationFields));

// A station field: its row in kStationFields.
enum class StationField : std::uint8_t {};

constexpr bool sameUpperName(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

// The field of ADIF name `name` (any case); StationField(kStationFieldCount) for none.
constexpr StationField stationField(std::string_view name) {
    int row = 0;
    while (row < kStationFieldCount && !sameUpperName(name, kStationFields[row].adifName)) ++row;
    return static_cast<StationField>(row);
}

constexpr const StationFieldSpec& specOf(StationField field) {
    return kStationFields[static_cast<std::size_t>(field)];
}

// "NAME", "QTH", ...
constexpr const char* adifName(StationField field) {
    return specOf(field).adifName;
}

// The fields that the filler treats as a pair.
constexpr StationField kLatitudeField = stationField("LAT");
constexpr StationField kLongitudeField = stationField("LON");

namespace station_detail {
// The longest name the lookup by name knows of, and the rows of each name length.
constexpr std::size_t kLongestName = 63;
struct NameIndex {
    std::uint8_t rows[kLongestName + 1][kStationFieldCount] = {};
    std::uint8_t count[kLongestName + 1] = {};
};

constexpr NameIndex nameIndex() {
    NameIndex index;
    for (int row = 0; row < kStationFieldCount; ++row) {
        const std::size_t length = std::string_view(kStationFields[row].adifName).size();
        if (length > kLongestName) continue;  // tableIsSound() refuses it
        index.rows[length][index.count[length]++] = static_cast<std::uint8_t>(row);
    }
    return index;
}

inline constexpr NameIndex kNameIndex = nameIndex();

constexpr bool tableIsSound() {
    for (int row = 0; row < kStationFieldCount; ++row) {
        const StationFieldSpec& entry = kStationFields[row];
        const std::string_view name = entry.adifName;
        if (name.empty() || name.size() > kLongestName) return false;
        for (char c : name)
            if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
        if (static_cast<int>(stationField(name)) != row) return false;  // names are distinct
        if (entry.codes[0] <= 0 || entry.codes[0] > 255) return false;
        if ((entry.source == StationSource::FullName) != (entry.codes[1] != 0)) return false;
    }
    return true;
}
}  // namespace station_detail

static_assert(station_detail::tableIsSound(),
              "station field names are distinct upper-case ADIF names below 64 characters, "
              "each with a record code, and a second code only for a full name");
static_assert(static_cast<int>(kLatitudeField) < kStationFieldCount &&
                  static_cast<int>(kLongitudeField) < kStationFieldCount &&
                  specOf(kLatitudeField).source == StationSource::Latitude &&
                  specOf(kLongitudeField).source == StationSource::Longitude,
              "the location pair is in the table");
static_assert(kStationFieldCount <= 255, "a field number fits StationField");

// The station field whose ADIF name `name` is, in any case; false for any other name.
// Inline: --adif asks it of every field of every contact, and most names in a log are
// none of these, which their length and first letter alone tell.
inline bool stationFieldNamed(std::string_view name, StationField& field) {
    const std::size_t length = name.size();
    if (length == 0 || length > station_detail::kLongestName) return false;
    const std::uint8_t candidates = station_detail::kNameIndex.count[length];
    if (candidates == 0) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char first = upper(name[0]);
    for (std::uint8_t i = 0; i < candidates; ++i) {
        const std::uint8_t row = station_detail::kNameIndex.rows[length][i];
        const char* const candidate = kStationFields[row].adifName;
        if (candidate[0] != first) continue;
        std::size_t at = 1;
        while (at < length && upper(name[at]) == candidate[at]) ++at;
        if (at < length) continue;
        field = static_cast<StationField>(row);
        return true;
    }
    return false;
}

struct StationValue {
    StationField field;
    std::string value;
};

// The same, viewing text held elsewhere.
struct StationView {
    StationField field;
    std::string_view value;
};

// Why a record gives fewer station fields than it has: `reason` (e.g. "latitude '95.5' is
// not a decimal number from -90 to 90") and the fields it takes away, when the reason
// does not name them ("LAT and LON"), or empty.
struct StationProblem {
    std::string reason;
    std::string fields;
};

// The station fields that `record` gives, in table order, into `values`, and why any it
// has are not given, into `problems` (both emptied first); empty record fields give none.
// NAME is the given name, a blank and the family name (either alone when the other is
// empty); LAT and LON are the decimal degrees in ADIF's location form, and come both or
// not at all. A value that a reader of the log could split on gives no field and a
// problem: a control character (below 0x20, or 0x7F), where the field's ADIF type allows
// no line break, or any but CR and LF where it does; bytes above 0x7F are kept as they
// are. A latitude or longitude that is not a decimal number in range, or one without the
// other, gives neither and a problem.
void stationValues(const Record& record, std::vector<StationValue>& values,
                   std::vector<StationProblem>& problems);

// The length of ADIF's location "XDDD MM.MMM".
constexpr std::size_t kAdifLocationSize = 11;

// The same values made without copying the record's text: each views the record's bytes,
// or room of this object's own for those put together (a full name, a location). Kept
// from record to record, it allocates nothing once its room has grown to the longest full
// name, and nothing at all for a record without problems but that.
class StationViews {
  public:
    // The station fields of `record`, as stationValues() gives them, and why any it has
    // are not given into `problems` (emptied first). The views are valid while the
    // record's bytes are, until the next make().
    void make(const Record& record, std::vector<StationProblem>& problems);
    // The same from the record's bytes[0, size), read as readRecord() reads them.
    void make(const char* bytes, std::size_t size, std::vector<StationProblem>& problems);

    const StationView* begin() const { return values_; }
    const StationView* end() const { return values_ + count_; }
    std::size_t size() const { return count_; }

  private:
    StationView values_[kStationFieldCount] = {};
    std::size_t count_ = 0;
    std::string joined_[kStationFieldCount];                    // a full name, by row
    char located_[kStationFieldCount][kAdifLocationSize] = {};  // a location, by row
};

// A station value as writeStationFields() writes it: its field, and where its tag (the
// '<' of "<NAME:LENGTH>DATA"), its data and its end are in the room written to.
struct StationSpan {
    StationField field;
    std::size_t tag, data, end;
};

// Writes the station fields of the record bytes[0, size) (read as readRecord() reads them)
// straight from the record into room[at, ...), in one pass: each value that StationViews
// would give, in its order, as " <NAME:LENGTH>DATA", then a last blank; `room` is grown
// first to hold the most it may take. The end of what was written, with spans[0, count)
// where each field is; npos when the record has a value that is not given (a control
// character, a location that is not good or has only one half): what was written is
// then meaningless, and StationViews tells the problems.
std::size_t writeStationFields(const char* bytes, std::size_t size, std::vector<char>& room,
                               std::size_t at, StationSpan (&spans)[kStationFieldCount],
                               std::size_t& count);

// Writes " <NAME:LENGTH>" for `field` and a value of `length` bytes at `out`, which has
// room for kFieldOpeningMost bytes; the bytes written.
std::size_t putFieldOpening(char* out, StationField field, std::size_t length);
constexpr std::size_t kFieldOpeningMost = station_detail::kLongestName + 24;

// `problems` as one sentence, each reason followed by "FIELDS VERB" or just "VERB", e.g.
// "latitude 'x' is not a decimal number from -90 to 90; LAT and LON not filled".
std::string describeProblems(const std::vector<StationProblem>& problems, const char* verb);

// The ADIF names as a list in prose: "NAME, QTH, ... EMAIL and WEB".
std::string stationFieldList();

// What the field is made of, for the documentation, e.g. "city (0x09)".
std::string stationFieldSource(StationField field);

// Decimal degrees ("51.275", "-33.868", "+7") as ADIF's location "XDDD MM.MMM": X is N or
// S for a latitude, E or W for a longitude (a leading '-' meaning S or W), the whole
// degrees in three digits, a blank, then minutes with three decimals, rounded half up;
// minutes that round to 60.000 carry into the degrees. False for any other text and for
// a value beyond 90 (latitude) or 180 (longitude) degrees.
bool adifLocation(std::string_view degrees, bool latitude, std::string& location);

// The same into `location`, all kAdifLocationSize bytes of it written when true; left as
// it was when false.
bool adifLocation(std::string_view degrees, bool latitude, char (&location)[kAdifLocationSize]);
// The same into location[0, kAdifLocationSize).
bool putAdifLocation(std::string_view degrees, bool latitude, char* location);

// Appends "<NAME:LENGTH>DATA", LENGTH the data's length in bytes.
void appendAdifField(std::string& out, std::string_view name, std::string_view data);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_STATION_HPP
