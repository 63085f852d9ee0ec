/*
 * Turns arbitrary bytes into printable ASCII for terminals and JSON. Each byte is handled alone,
 * with no decoding of UTF-8, so a two-byte character comes out as two escapes. The terminal
 * functions share appendEscaped, while JSON has its own switch for the short escapes; both fall
 * back on appendHex.
 */
#include "text.hpp"

namespace callbookhost {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, const char* prefix, unsigned char byte) {
    out += prefix;
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

bool printableAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

void appendEscaped(std::string& out, std::string_view bytes, bool escapeBackslash) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Doubling the backslash keeps a literal \x41 in the input distinct from an escape written
        // here.
        if (c == '\\' && escapeBackslash)
            out += "\\\\";
        else if (printableAscii(byte))
            out += c;
        else
            appendHex(out, "\\x", byte);
    }
}

}  // namespace

void appendTerminalText(std::string& out, std::string_view bytes) {
    appendEscaped(out, bytes, true);
}

std::string terminalText(std::string_view bytes) {
    std::string out;
    appendTerminalText(out, bytes);
    return out;
}

// Backslashes stay single, so a path such as C:\logs shows as it is typed.
std::string terminalPath(std::string_view path) {
    std::string out;
    appendEscaped(out, path, false);
    return out;
}

void appendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (printableAscii(byte))
                    out += c;
                else
                    appendHex(out, "\\u00", byte);
        }
    }
    out += '"';
}

std::string jsonString(std::string_view bytes) {
    std::string out;
    appendJsonString(out, bytes);
    return out;
}

std::string shownCallsign(std::string_view call) {
    // Limits count raw bytes, and the cut comes before escaping so that no escape is split: 41
    // bytes show as the first 16 and "... (41 bytes)".
    if (call.size() <= 40) return terminalText(call);
    return terminalText(call.substr(0, 16)) + "... (" + std::to_string(call.size()) + " bytes)";
}

}  // namespace callbookhost
