// The one place callbook-build reads ADIF, through the project's ADIF library.
#include "adif_table.hpp"

#include <vector>

#include "adif/reader.hpp"
#include "adif/unit.hpp"
#include "adif_stations.hpp"

namespace callbookbuild {

// Records go from the reader into contacts one at a time; the stations reach the table at the end,
// once the whole log has been read without an error.
bool readAdifTable(const ByteSource& source, StationTable& stations, TableReport& report) {
    bool readFailed = false;
    adif::Reader reader([&](char* into, std::size_t size, std::size_t& got) {
        if (source(into, size, got)) return true;
        readFailed = true;
        return false;
    });
    adif::Unit unit;
    AdifStations contacts;
    std::vector<ContactField> fields;
    // For the message about a log without contacts: the line of the last unit, or 1 when there was
    // none.
    long lastLine = 1;
    while (reader.next(unit)) {
        lastLine = unit.lineAt(0);
        if (unit.kind != adif::Unit::Kind::Record) continue;
        fields.clear();
        for (const adif::Field& field : unit.fields)
            fields.push_back({unit.name(field), unit.data(field), unit.lineAt(field.tag)});
        // A record without fields has no tag to point at, so its own start is used.
        const long line = fields.empty() ? unit.lineAt(0) : fields.front().line;
        if (!contacts.add(fields, line, report.errorLine, report.error)) return false;
    }
    // Asked before the reader's own error, so that a failing source is reported as a read error
    // and not as a malformed log.
    if (readFailed) {
        report.readFailed = true;
        return false;
    }
    if (!reader.error().empty()) {
        report.errorLine = reader.errorLine();
        report.error = reader.error();
        return false;
    }
    if (contacts.size() == 0) {
        report.errorLine = lastLine;
        report.error = "the log holds no contact";
        return false;
    }
    return contacts.finish(stations, report.errorLine, report.error);
}

}  // namespace callbookbuild
