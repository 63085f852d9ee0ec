// The host's three ways of showing a record.
#ifndef ORLIXCALLBOOK_HOST_FORMAT_HPP
#define ORLIXCALLBOOK_HOST_FORMAT_HPP

#include <string>

#include "record_reader.hpp"

namespace callbookhost {

// One line per field in record order: code in hex, name, text ("(empty)" for an empty
// field); unknown codes show their hex value alone. Malformed parts get lines of their own.
std::string formatTable(const Record& record);

// One JSON object: the known fields under fixed keys, and every field in order under
// "fields". Bytes outside printable ASCII are escaped as \u00XX.
std::string formatJson(const Record& record);

// A byte string as a JSON string literal, quotes included.
std::string jsonString(const std::string& bytes);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_FORMAT_HPP
