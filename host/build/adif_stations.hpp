// The stations of an ADIF log: one for each callsign its contacts have, each station
// field taken from the latest contact (by QSO_DATE, then TIME_ON; a later contact in the
// log when they are the same) that has it with data. The station fields are those that
// callbook-lookup fills a log with (kStationFields), read back the other way:
//   NAME       given name and family name, split at its last blank (one word: given name)
//   QTH        city
//   ADDRESS    postal address
//   GRIDSQUARE grid locator
//   LAT, LON   latitude and longitude, from ADIF's "XDDD MM.MMM" to decimal degrees
//   EMAIL      e-mail address
//   WEB        web page
// A contact without QSO_DATE counts as older than any with one.
#ifndef ORLIXCALLBOOK_BUILD_ADIF_STATIONS_HPP
#define ORLIXCALLBOOK_BUILD_ADIF_STATIONS_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "callsign_index.hpp"
#include "station.hpp"
#include "station_table.hpp"

namespace callbookbuild {

// A field of a contact as the log has it; `line` is where its tag is.
struct ContactField {
    std::string_view name;
    std::string_view data;
    long line;
};

// ADIF's location "XDDD MM.MMM" (X one of N and S for a latitude, E and W for a
// longitude; degrees 0 to 90 or 180, minutes below 60) as decimal degrees with three
// decimals, "-" for south and west: "N051 16.500" is "51.275", "W000 30.000" "-0.500".
// False for any other text.
bool decimalDegrees(std::string_view location, bool latitude, std::string& degrees);

class AdifStations {
  public:
    // Takes the contact whose fields are `fields`, at `line`. False, with `errorLine` and
    // `error`, when it has no CALL or an empty one, two CALLs, a QSO_DATE or TIME_ON not
    // in ADIF's form, a LAT or LON not a location, or a byte 0x00 or 0x01 in a station
    // field.
    bool add(const std::vector<ContactField>& fields, long line, long& errorLine,
             std::string& error);

    // Adds the stations to `stations`, in the order of their first contacts. False, with
    // `errorLine` (the station's first contact) and `error`, when one is refused.
    bool finish(StationTable& stations, long& errorLine, std::string& error) const;

    std::size_t size() const { return stations_.size(); }

  private:
    static constexpr std::size_t kSlots = callbookhost::kStationFieldCount;

    struct Value {
        std::uint64_t when = 0;  // YYYYMMDDHHMMSS, 0 when the contact has no date
        std::string_view text;   // into the arena
        bool set = false;
    };
    struct Station {
        std::string_view callsign;  // into the arena
        long line;
        std::array<Value, kSlots> values;
    };

    std::string_view keep(std::string_view text);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
    std::vector<Station> stations_;
    CallsignIndex byCallsign_;
    std::string scratch_;
};

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_ADIF_STATIONS_HPP
