// A station table that is an ADIF log (.adi): the stations of its contacts, as
// AdifStations makes them.
#ifndef ORLIXCALLBOOK_BUILD_ADIF_TABLE_HPP
#define ORLIXCALLBOOK_BUILD_ADIF_TABLE_HPP

#include "station_table.hpp"
#include "table_reading.hpp"

namespace callbookbuild {

// Reads the log from `source` into `stations`. False on a read error or, with
// report.error and report.errorLine, when the log is malformed, a contact is refused, or
// the log has no contact.
bool readAdifTable(const ByteSource& source, StationTable& stations, TableReport& report);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_ADIF_TABLE_HPP
