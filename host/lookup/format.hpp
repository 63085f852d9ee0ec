// callbook-lookup's ways of showing a lookup: each appends to `out`, which the caller
// reuses from one callsign to the next.
#ifndef ORLIXCALLBOOK_HOST_FORMAT_HPP
#define ORLIXCALLBOOK_HOST_FORMAT_HPP

#include <string>
#include <string_view>

#include "record_reader.hpp"

namespace callbookhost {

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
