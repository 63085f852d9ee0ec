// A station table in CSV, as spreadsheets save it: fields separated by commas, a field
// in double quotes when it holds a comma, a quote or a line break, a quote inside one
// doubled; rows ended by CR LF or LF. The first row names the columns by the record's
// fields as the host programs show them ("Callsign", "Given name", "Grid locator"...,
// or their JSON keys such as "grid"), with case and blanks not counting. Rows whose
// fields are all empty are passed over. Bytes pass as they are.
#ifndef ORLIXCALLBOOK_BUILD_CSV_TABLE_HPP
#define ORLIXCALLBOOK_BUILD_CSV_TABLE_HPP

#include "station_table.hpp"
#include "table_reading.hpp"

namespace callbookbuild {

struct CsvOptions {
    // Columns the header names that are no field of a record are left out, where
    // otherwise they make the table refused.
    bool ignoreUnknown = false;
};

// Reads the CSV table from `source` into `stations`. A callsign given again replaces the
// row before it, with a warning naming both lines. False on a read error or, with
// report.error and report.errorLine, when the table is malformed or holds what no record
// can: a byte 0x00 or 0x01, a row with no callsign or more fields than the header.
bool readCsvTable(const ByteSource& source, const CsvOptions& options, StationTable& stations,
                  TableReport& report);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_CSV_TABLE_HPP
