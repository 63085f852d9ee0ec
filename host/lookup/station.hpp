// A callbook record's station fields as ADIF (the log format) names them: what
// callbook-lookup writes into a log's contacts with --adif and shows with --format adif.
#ifndef ORLIXCALLBOOK_HOST_STATION_HPP
#define ORLIXCALLBOOK_HOST_STATION_HPP

#include <string>
#include <string_view>
#include <vector>

#include "record_reader.hpp"

namespace callbookhost {

// The ADIF fields filled from a record, in the order they are written into a contact.
enum class StationField { Name, Qth, Address, GridSquare, Lat, Lon, Email, Web };
constexpr int kStationFieldCount = 8;

// "NAME", "QTH", "ADDRESS", "GRIDSQUARE", "LAT", "LON", "EMAIL", "WEB".
const char* adifName(StationField field);

struct StationValue {
    StationField field;
    std::string value;
};

// The same, viewing text held elsewhere; `tagged`, when not empty, is the value already
// written as the field "<NAME:LENGTH>DATA", and with `blanksAround` the bytes just
// before and just after it are blanks that may be written with it.
struct StationView {
    StationField field;
    std::string_view value;
    std::string_view tagged;
    bool blanksAround = false;
};

// The station field whose ADIF name `name` is, in any case; false for any other name.
// Inline: --adif asks it of every field of every contact.
inline bool stationFieldNamed(std::string_view name, StationField& field) {
    auto is = [&name](std::string_view upper, StationField which, StationField& found) {
        for (std::size_t i = 0; i < upper.size(); ++i) {
            const char c = name[i];
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i])
                return false;
        }
        found = which;
        return true;
    };
    // Most names in a log are none of these: their length alone tells.
    switch (name.size()) {
        case 3:
            return is("QTH", StationField::Qth, field) || is("LAT", StationField::Lat, field) ||
                   is("LON", StationField::Lon, field) || is("WEB", StationField::Web, field);
        case 4:
            return is("NAME", StationField::Name, field);
        case 5:
            return is("EMAIL", StationField::Email, field);
        case 7:
            return is("ADDRESS", StationField::Address, field);
        case 10:
            return is("GRIDSQUARE", StationField::GridSquare, field);
        default:
            return false;
    }
}

// The station fields that `record` gives, in StationField order; empty record fields give
// none. NAME is the given name, a blank and the family name (either alone when the other
// is empty); LAT and LON are the decimal degrees in ADIF's location form. A latitude or
// longitude that is not a decimal number in range gives no field and a sentence for
// `warnings` (e.g. "latitude '95.5' is not a decimal number from -90 to 90").
void stationValues(const Record& record, std::vector<StationValue>& values,
                   std::vector<std::string>& warnings);

// Decimal degrees ("51.275", "-33.868", "+7") as ADIF's location "XDDD MM.MMM": X is N or
// S for a latitude, E or W for a longitude (a leading '-' meaning S or W), the whole
// degrees in three digits, a blank, then minutes with three decimals, rounded half up;
// minutes that round to 60.000 carry into the degrees. False for any other text and for
// a value beyond 90 (latitude) or 180 (longitude) degrees.
bool adifLocation(std::string_view degrees, bool latitude, std::string& location);

// Appends "<NAME:LENGTH>DATA", LENGTH the data's length in bytes.
void appendAdifField(std::string& out, std::string_view name, std::string_view data);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_STATION_HPP
