// Showing bytes from a module or a user as text, the same way in every program and
// message: a terminal never receives a control byte it would act on.
#ifndef ORLIXCALLBOOK_HOST_TEXT_HPP
#define ORLIXCALLBOOK_HOST_TEXT_HPP

#include <string>
#include <string_view>

namespace callbookhost {

// Printable ASCII as it is, the backslash as \\ and any other byte as \xNN, so that
// the text "\x80" and the byte 0x80 look different.
void appendTerminalText(std::string& out, std::string_view bytes);
std::string terminalText(std::string_view bytes);

// A callsign for a message: as terminalText shows it, and past 40 bytes only its first 16
// and its length ("'ABCDEFGHIJKLMNOP...' (5000 bytes)" without the quotes).
std::string shownCallsign(std::string_view call);

// The same for a file path, whose backslashes (folder separators on Windows) stay as
// they are.
std::string terminalPath(std::string_view path);

// A JSON string literal, quotes included. Bytes outside printable ASCII are escaped as
// \u00XX: each byte stands for the code point of the same value.
void appendJsonString(std::string& out, std::string_view bytes);
std::string jsonString(std::string_view bytes);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_TEXT_HPP
