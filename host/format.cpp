/*
 * Renders a parsed Record as an aligned text table or as one JSON object, built in memory and
 * returned as a string. Both forms walk the fields in record order and take a negative code for a
 * separator that has no code. Field text passes through printable for the table and through
 * jsonString for JSON, which share hexByte for the bytes they escape.
 */
#include "format.hpp"

#include <cstdio>

namespace callbookhost {
namespace {

std::string hexByte(int value, const char* prefix) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02X", prefix, static_cast<unsigned>(value) & 0xFFu);
    return text;
}

// Field text for a terminal: printable ASCII as it is, any other byte as \xNN.
std::string printable(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            out += c;
        else
            out += hexByte(byte, "\\x");
    }
    return out;
}

std::string tableLine(const std::string& code, const std::string& name, const std::string& text) {
    std::string line = code;
    line.resize(6, ' ');
    line += name;
    // The text starts at column 22, but a longer name is kept whole and pushes it right: "(before
    // any field)" ends at column 24.
    if (line.size() < 22) line.resize(22, ' ');
    return line + text + '\n';
}

}  // namespace

std::string formatTable(const Record& record) {
    std::string out = tableLine("Code", "Field", "Text");
    if (!record.leading.empty())
        out += tableLine("", "(before any field)", printable(record.leading));
    for (const RecordField& field : record.fields) {
        // Tested before hexByte, whose mask would turn a code of -1 into 0xFF and show it as a
        // real field.
        if (field.code < 0) {
            out += tableLine("", "(separator, no code)", "");
            continue;
        }
        // An empty name marks an unknown code; the pointer is read unchecked, so fieldName must
        // not return null.
        const std::string name =
            *fieldName(field.code) != '\0' ? fieldName(field.code) : "(unknown)";
        out += tableLine(hexByte(field.code, "0x"), name,
                         field.text.empty() ? "(empty)" : printable(field.text));
    }
    if (!record.terminated) out += "(the record has no terminating NUL within the buffer)\n";
    return out;
}

std::string jsonString(const std::string& bytes) {
    std::string out = "\"";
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
                if (byte >= 0x20 && byte < 0x7F)
                    out += c;
                else
                    out += hexByte(byte, "\\u00");
        }
    }
    return out + '"';
}

std::string formatJson(const Record& record) {
    std::string out = "{\n";
    // The first field of each known code under its key; later duplicates only in "fields".
    std::string seen;
    for (const RecordField& field : record.fields) {
        const char* key = field.code >= 0 ? fieldKey(field.code) : nullptr;
        // A field without a key, or a separator, is listed only in the array below.
        if (key == nullptr || seen.find(static_cast<char>(field.code)) != std::string::npos)
            continue;
        seen += static_cast<char>(field.code);
        out += "  " + jsonString(key) + ": " + jsonString(field.text) + ",\n";
    }
    if (!record.leading.empty()) out += "  \"leading\": " + jsonString(record.leading) + ",\n";
    // Always written, as is "fields" after it, so the comma ending each earlier line is valid
    // JSON.
    out += std::string("  \"terminated\": ") + (record.terminated ? "true" : "false") + ",\n";
    out += "  \"fields\": [";
    // Becomes a comma and newline after the first entry, so no comma trails the last one.
    const char* separator = "\n";
    for (const RecordField& field : record.fields) {
        out += separator;
        separator = ",\n";
        if (field.code < 0) {
            out += "    {\"code\": null, \"name\": null, \"text\": \"\"}";
            continue;
        }
        const char* name = fieldName(field.code);
        // The code is decimal, since JSON has no hex numbers: 0x80 in the table is 128 here.
        out += "    {\"code\": " + std::to_string(field.code) +
               ", \"name\": " + (*name != '\0' ? jsonString(name) : "null") +
               ", \"text\": " + jsonString(field.text) + "}";
    }
    // With no fields the loop wrote nothing, and the array closes on the same line as [].
    out += record.fields.empty() ? "]\n" : "\n  ]\n";
    return out + "}\n";
}

}  // namespace callbookhost
