/*
 * Turns the answer to one lookup into output text: a table for people, a line of JSON, the
 * record's bytes as they came, or an ADIF record. A caller finds a row by name with outputFormat()
 * and calls the row's writers through its function pointers: the header writer, where there is
 * one, before the first record, then a record or miss writer for each callsign. The writers only
 * append, so emptying the string and sending it on is the caller's part. The table and JSON
 * writers dereference found.record and the ADIF writer found.values, so these must be set as the
 * row's needs say. No state is kept here between records.
 */
#include "format.hpp"

#include "OrlixCallBook.h"
#include "text.hpp"

namespace callbookhost {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Two digits hold codes 0 to 255; 28 gives 28 >> 4 = 1 and 28 & 15 = 12, so 0x1C.
void appendCode(std::string& out, int code) {
    out += "0x";
    out += kHex[(code >> 4) & 0x0F];
    out += kHex[code & 0x0F];
}

// Pads the line being built from `lineStart` to `column`, always leaving two blanks.
void padTo(std::string& out, std::size_t lineStart, std::size_t column) {
    // The sum is compared before the subtraction because both are unsigned. With column 22, 10
    // used characters get 12 blanks, while 21 get 2 and push the next column right instead of
    // running into it.
    const std::size_t used = out.size() - lineStart;
    out.append(used + 2 > column ? 2 : column - used, ' ');
}

// A negative code leaves the code column blank. `escape` is for text that came from a record; the
// fixed words in parentheses go out as they are. The trimming at the end stops at `start`, so it
// cannot reach into an earlier line, and it also drops blanks that end a field's text.
void tableLine(std::string& out, int code, std::string_view name, std::string_view text,
               bool escape) {
    const std::size_t start = out.size();
    if (code >= 0) appendCode(out, code);
    padTo(out, start, 6);
    out += name;
    padTo(out, start, 22);
    if (escape)
        appendTerminalText(out, text);
    else
        out += text;
    // No blanks at the end of a line.
    while (out.size() > start && out.back() == ' ') out.pop_back();
    out += '\n';
}

}  // namespace

void formatTable(std::string& out, std::string_view call, const Record& record) {
    out += "Record of ";
    appendTerminalText(out, call);
    out += '\n';
    const std::size_t start = out.size();
    out += "Code";
    padTo(out, start, 6);
    out += "Field";
    padTo(out, start, 22);
    out += "Text\n";
    if (!record.leading.empty()) tableLine(out, -1, "(before any field)", record.leading, true);
    // Fields keep the record's order, duplicates included. A code without a name still gets its
    // line, as fieldName() gives an empty string for it.
    for (const RecordField& field : record.fields) {
        if (field.code < 0) {
            tableLine(out, -1, "(separator, no code)", "", false);
            continue;
        }
        const char* name = fieldName(field.code);
        if (field.text.empty())
            tableLine(out, field.code, *name != '\0' ? name : "(unknown)", "(empty)", false);
        else
            tableLine(out, field.code, *name != '\0' ? name : "(unknown)", field.text, true);
    }
    if (!record.terminated) out += "(the record has no terminating NUL within the buffer)\n";
}

void formatJson(std::string& out, std::string_view call, const Record& record) {
    out += "{\"call\": ";
    appendJsonString(out, call);
    out += ", \"result\": 0";
    // The first field of each known code under its key; later duplicates only in "fields".
    bool seen[256] = {};
    for (const RecordField& field : record.fields) {
        const char* key = field.code >= 0 ? fieldKey(field.code) : nullptr;
        // The null test comes first so that a separator's negative code, or one without a key,
        // never indexes `seen`. If a known code comes twice, its first text is the one under the
        // key, even when that text is empty.
        if (key == nullptr || seen[field.code]) continue;
        seen[field.code] = true;
        out += ", ";
        appendJsonString(out, key);
        out += ": ";
        appendJsonString(out, field.text);
    }
    // This key appears only when there are such bytes, while "terminated" is written for each
    // record.
    if (!record.leading.empty()) {
        out += ", \"leading\": ";
        appendJsonString(out, record.leading);
    }
    out += record.terminated ? ", \"terminated\": true" : ", \"terminated\": false";
    out += ", \"fields\": [";
    // Empty before the first element and a comma after it, so a record without fields gives a
    // valid empty array.
    const char* separator = "";
    for (const RecordField& field : record.fields) {
        out += separator;
        separator = ", ";
        if (field.code < 0) {
            out += "{\"code\": null, \"name\": null, \"text\": \"\"}";
            continue;
        }
        const char* name = fieldName(field.code);
        out += "{\"code\": ";
        out += std::to_string(field.code);
        out += ", \"name\": ";
        if (*name != '\0')
            appendJsonString(out, name);
        else
            out += "null";
        out += ", \"text\": ";
        appendJsonString(out, field.text);
        out += '}';
    }
    out += "]}\n";
}

void formatJsonFailure(std::string& out, std::string_view call, int result, const char* reason) {
    out += "{\"call\": ";
    appendJsonString(out, call);
    out += ", \"result\": ";
    // One character is enough for the results 1 to 3 that a miss can have; a result above 9 would
    // not come out as a digit.
    out += static_cast<char>('0' + result);
    out += ", \"reason\": ";
    appendJsonString(out, reason);
    out += "}\n";
}

void writeTableRecord(std::string& out, const FoundRecord& found) {
    // A blank line goes between tables, not before the first: `shown` is 0 for that one.
    if (found.shown > 0) out += '\n';
    formatTable(out, found.call, *found.record);
}

void writeJsonRecord(std::string& out, const FoundRecord& found) {
    formatJson(out, found.call, *found.record);
}

void writeRawRecord(std::string& out, const FoundRecord& found) {
    out += found.bytes;
}

void writeAdifHeader(std::string& out) {
    // An ADIF file has a header only if it does not begin with '<', so this plain text must stay
    // ahead of the first field.
    out += "Station records from a callbook, written by callbook-lookup\n";
    appendAdifField(out, "ADIF_VER", "3.1.4");
    out += '\n';
    appendAdifField(out, "PROGRAMID", "callbook-lookup");
    out += '\n';
    appendAdifField(out, "PROGRAMVERSION", ORLIXCALLBOOK_VERSION);
    out += "\n<EOH>\n";
}

void writeAdifRecord(std::string& out, const FoundRecord& found) {
    appendAdifField(out, "CALL", found.call);
    // `values` holds what is to be written, in order; an empty list leaves a record with its CALL
    // alone.
    for (const StationValue& value : *found.values) {
        out += ' ';
        appendAdifField(out, adifName(value.field), value.value);
    }
    out += " <EOR>\n";
}

void writeJsonMiss(std::string& out, std::string_view call, int result, const char* reason) {
    formatJsonFailure(out, call, result, reason);
}

// The match is exact, case included. The pointer is into the constant table and so stays valid for
// the whole run.
const OutputFormat* outputFormat(std::string_view name) {
    for (const OutputFormat& format : kOutputFormats)
        if (name == format.name) return &format;
    return nullptr;
}

std::string outputFormatsHelp() {
    std::string text;
    for (const OutputFormat& format : kOutputFormats) {
        if (!text.empty()) text += "; ";
        text += std::string(format.name) + " (" + format.help + ")";
    }
    return text;
}

std::string outputFormatNames() {
    std::string text;
    const std::size_t count = std::size(kOutputFormats);
    for (std::size_t i = 0; i < count; ++i) {
        // With four formats, i = 1 and 2 are preceded by a comma and i = 3, the last, by "or".
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += kOutputFormats[i].name;
    }
    return text;
}

}  // namespace callbookhost
