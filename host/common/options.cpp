/*
 * Parses a command line against a table of options, lays out the same table as help text, and has
 * helpers that wrap text and read bounded integers. parseCommandLine returns an empty string on
 * success and otherwise the message for the first error, with `parsed` holding whatever came
 * before it. Parsed options point at their entries in the table, so the table must outlive them
 * and stay unchanged.
 */
#include "options.hpp"

#include <cerrno>
#include <cstdlib>

#include "text.hpp"

namespace callbookhost {
namespace {

const OptionEntry* findLong(const std::vector<OptionEntry>& table, const std::string& name) {
    for (const OptionEntry& entry : table)
        if (name == entry.name) return &entry;
    return nullptr;
}

// A shortName of 0 marks an option that has no short form.
const OptionEntry* findShort(const std::vector<OptionEntry>& table, char name) {
    for (const OptionEntry& entry : table)
        if (entry.shortName != 0 && entry.shortName == name) return &entry;
    return nullptr;
}

}  // namespace

std::string parseCommandLine(int argc, char** argv, const std::vector<OptionEntry>& table,
                             CommandLine& parsed) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument are operands, as is everything after "--".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionEntry* entry = nullptr;
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign, so "--name=a=b" has the value "a=b". Short options are
        // neither joined nor given a value in the same argument: "-xy" finds no entry and is
        // reported as unknown.
        if (arg.compare(0, 2, "--") == 0) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg.erase(equals);
                inlineValue = true;
            }
            entry = findLong(table, arg);
        } else if (arg.size() == 2) {
            entry = findShort(table, arg[1]);
        }
        if (entry == nullptr) return "unknown option " + terminalText(arg);
        if (entry->valueName == nullptr) {
            if (inlineValue) return std::string("option ") + entry->name + " takes no value";
        } else if (!inlineValue) {
            if (i + 1 >= argc) return std::string(entry->name) + " needs a value";
            // The next argument is taken as the value even when it begins with a dash, and is not
            // looked at as an option again.
            value = argv[++i];
        }
        // Entries are compared, not spellings, so the short and long forms of one option count as
        // a repeat. Options without a value may be repeated, and each use is recorded.
        if (entry->valueName != nullptr && !entry->repeatable)
            for (const ParsedOption& earlier : parsed.options)
                if (earlier.entry == entry)
                    return std::string(entry->name) + " is given more than once";
        parsed.options.push_back({entry, value});
    }
    return {};
}

std::string optionsHelp(const std::vector<OptionEntry>& table) {
    std::string text;
    for (const OptionEntry& entry : table) {
        if (entry.help == nullptr) continue;
        std::string label = "  ";
        if (entry.shortName != 0) label += std::string("-") + entry.shortName + ", ";
        label += entry.name;
        if (entry.valueName != nullptr) label += std::string(" ") + entry.valueName;
        // A label too long for its column gets its text on the lines below.
        if (label.size() + 2 > kHelpColumn) label += "\n";
        const std::string indent(kHelpColumn, ' ');
        std::string lines = entry.help;
        std::size_t start = 0;
        bool first = label.back() != '\n';
        text += label;
        // The test is <= so that an empty help text still ends its label's line.
        while (start <= lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            // A label that shares its line is at least two short of kHelpColumn, so the
            // subtraction cannot wrap round.
            if (first)
                text.append(kHelpColumn - label.size(), ' ');
            else
                text += indent;
            text += lines.substr(start, end - start) + "\n";
            first = false;
            start = end + 1;
        }
    }
    return text;
}

// Fills each line with as many words as fit: at width 10, "one two three" gives "one two" and then
// "three", since 7 + 1 + 5 is over 10. Runs of spaces shrink to one, and a word longer than the
// width gets a line of its own, uncut.
std::string wrapped(std::string_view text, std::size_t width) {
    std::string lines;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            lines += '\n';
            lineLength = 0;
        }
        if (lineLength > 0) {
            lines += ' ';
            ++lineLength;
        }
        lines += word;
        lineLength += word.size();
        at = end;
    }
    if (!lines.empty()) lines += '\n';
    return lines;
}

bool parseInt(const std::string& text, long long low, long long high, int& value) {
    // strtoll would skip leading white space, so " 5" is turned down here. A sign alone passes,
    // and fails below because no digit follows.
    const char first = text.empty() ? '\0' : text[0];
    if (!(first == '-' || first == '+' || (first >= '0' && first <= '9'))) return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so an older error would
    // otherwise look like a failure here.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < low || parsed > high)
        return false;
    // `low` and `high` must lie within the range of int for this cast to keep the number. On
    // failure `value` is left as it was.
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace callbookhost
