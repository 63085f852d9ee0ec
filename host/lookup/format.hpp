// callbook-lookup's ways of showing a lookup, one row of kOutputFormats each: each
// appends to `out`, which the caller reuses from one callsign to the next.
#ifndef ORLIXCALLBOOK_HOST_FORMAT_HPP
#define ORLIXCALLBOOK_HOST_FORMAT_HPP

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "record_reader.hpp"
#include "station.hpp"

namespace callbookhost {

// What a format is handed of a record found. Only what its row needs is filled in.
struct FoundRecord {
    std::string_view call;
    std::string_view bytes;                             // the record and its NUL, when it has one
    const Record* record = nullptr;                     // the record read from `bytes`
    const std::vector<StationValue>* values = nullptr;  // its station fields
    std::size_t shown = 0;                              // records written before this one
};

// How much of a record a format reads, each including the one before.
enum class FormatNeeds { Bytes, Record, StationValues };

struct OutputFormat {
    const char* name;  // as --format takes it
    const char* help;  // as --help describes it, in parentheses after the name
    bool binary;       // bytes as they are: standard output in binary mode on Windows
    FormatNeeds needs;
    // What comes before the first answer; null for nothing.
    void (*begin)(std::string& out);
    void (*record)(std::string& out, const FoundRecord& found);
    // A lookup that found nothing (result 1 to 3, `reason` its words); null when a miss is
    // told on standard error, not in the output.
    void (*miss)(std::string& out, std::string_view call, int result, const char* reason);
};

// The rows' writers.
void writeTableRecord(std::string& out, const FoundRecord& found);
void writeJsonRecord(std::string& out, const FoundRecord& found);
void writeRawRecord(std::string& out, const FoundRecord& found);
void writeAdifHeader(std::string& out);
void writeAdifRecord(std::string& out, const FoundRecord& found);
void writeJsonMiss(std::string& out, std::string_view call, int result, const char* reason);

// The formats; the first is the default.
inline constexpr OutputFormat kOutputFormats[] = {
    {"table", "default", false, FormatNeeds::Record, nullptr, writeTableRecord, nullptr},
    {"json", "one object a line", false, FormatNeeds::Record, nullptr, writeJsonRecord,
     writeJsonMiss},
    {"raw", "each record's bytes with its NUL", true, FormatNeeds::Bytes, nullptr, writeRawRecord,
     nullptr},
    {"adif", "an ADIF log of the records found", true, FormatNeeds::StationValues, writeAdifHeader,
     writeAdifRecord, nullptr},
};

// The format named `name`; null for none.
const OutputFormat* outputFormat(std::string_view name);

// "table (default); json (one object a line); ...", for --help.
std::string outputFormatsHelp();

// "table, json, raw or adif".
std::string outputFormatNames();

// A line naming the callsign, then one line per field in record order: code in hex,
// name, text ("(empty)" for an empty field); unknown codes show "(unknown)". Malformed
// parts get lines of their own. Text is escaped as terminalText does.
void formatTable(std::string& out, std::string_view call, const Record& record);

// One JSON object on one line (JSON Lines): "call", "result" 0, the known fields under
// fixed keys, and every field in order under "fields".
void formatJson(std::string& out, std::string_view call, const Record& record);

// One JSON object on one line for a lookup that found nothing: "call", "result" and
// "reason".
void formatJsonFailure(std::string& out, std::string_view call, int result, const char* reason);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_FORMAT_HPP
