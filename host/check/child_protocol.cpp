/*
 * Turns a check's steps and outcome into lines of text and reads such text back into a Report. The
 * writers and parseReport share their keywords by spelling alone, so a change to one needs the
 * same change in the other. Bytes that could upset a line or a command line travel as hex. On
 * Windows, childArguments spells out the settings for a restarted child, and applyChildOption
 * takes the hidden ones back in.
 */
#include "child_protocol.hpp"

#include <cstdio>
#include <cstdlib>

#include "registry.hpp"
#include "text.hpp"

namespace callbookcheck {

// `what` must hold no newline: parseReport would take the rest for a line of its own.
std::string stepLine(const std::string& what) {
    return "step " + what + "\n";
}

// The result goes last because it alone marks the report as ended; a child that dies after the
// value line is still seen as unfinished. A pass with value "AB" gives "value 4142", then "result
// pass" and the detail.
std::string resultLine(const Outcome& outcome) {
    std::string lines;
    if (!outcome.value.empty()) lines += "value " + toHex(outcome.value) + "\n";
    if (outcome.explains) lines += "explains\n";
    return lines + "result " + statusWord(outcome.status) + " " + outcome.detail + "\n";
}

// Starts from the default failure "no result", which stands unless a valid result line arrives.
// Unknown lines are skipped, and a later step replaces an earlier one.
Report parseReport(const std::string& text) {
    Report report;
    std::size_t start = 0;
    while (start < text.size()) {
        // From "step a", a newline and "result pa", only the step is taken and `ended` stays
        // false.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short by a crash is no line
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 5, "step ") == 0) {
            report.lastStep = line.substr(5);
        } else if (line.compare(0, 6, "value ") == 0) {
            fromHex(line.substr(6), report.outcome.value);
        } else if (line == "explains") {
            report.outcome.explains = true;
        } else if (line.compare(0, 6, "input ") == 0) {
            const std::size_t kind = line.find(' ', 6);
            // A missing first blank is carried over as npos, so the one test below covers both. In
            // "input write callsign 515A" the blanks are at 11 and 20, which gives the kind
            // "callsign" and the text "QZ".
            const std::size_t bytes = kind == std::string::npos ? kind : line.find(' ', kind + 1);
            if (bytes == std::string::npos) continue;
            report.inputFault = true;
            report.inputWritten = line.compare(6, kind - 6, "write") == 0;
            report.inputKind = line.substr(kind + 1, bytes - kind - 1);
            // A lone "-" stands for an empty string, and inputText is left as it is.
            if (line.compare(bytes + 1, std::string::npos, "-") != 0)
                fromHex(line.substr(bytes + 1), report.inputText);
        } else if (line.compare(0, 7, "result ") == 0) {
            const std::size_t blank = line.find(' ', 7);
            const std::string word =
                line.substr(7, blank == std::string::npos ? std::string::npos : blank - 7);
            // An unknown word leaves the status untouched and the report not ended.
            if (parseStatus(word, report.outcome.status)) {
                report.outcome.detail = blank == std::string::npos ? "" : line.substr(blank + 1);
                report.ended = true;
                // Copied now, since step lines after the result would still move lastStep.
                report.stepBeforeResult = report.lastStep;
            }
        }
    }
    return report;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and index before the table;
        // as unsigned it gives "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

// An odd length fails before `bytes` is touched, but a bad digit fails midway: "41G0" leaves "A"
// behind. Empty input succeeds and gives no bytes.
bool fromHex(const std::string& hex, std::string& bytes) {
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]), low = value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

#if defined(_WIN32)

namespace {
enum ChildOption { kRunCheck = kChildOptionId, kCallHex, kContextHex, kUnknownHex, kReportHandle };
}

const std::vector<callbookhost::OptionEntry>& childOptions() {
    static const std::vector<callbookhost::OptionEntry> options = {
        {kRunCheck, "--run-check", 0, "NAME", nullptr},
        {kCallHex, "--call-hex", 0, "HEX", nullptr},
        {kContextHex, "--context-hex", 0, "HEX", nullptr},
        {kUnknownHex, "--unknown-hex", 0, "HEX", nullptr},
        {kReportHandle, "--report-handle", 0, "N", nullptr},
    };
    return options;
}

// Writes to `settings` or `request` according to the option's id. Bad hex may leave its target
// partly overwritten, so an error message must end the start-up.
std::string applyChildOption(const callbookhost::ParsedOption& option, Settings& settings,
                             ChildRequest& request) {
    const std::string& value = option.value;
    switch (option.entry->id) {
        case kRunCheck:
            request.check = findCheck(value);
            if (request.check == nullptr)
                return "no check is called '" + callbookhost::terminalText(value) + "'";
            return {};
        case kCallHex:
        case kContextHex:
        case kUnknownHex: {
            std::string& target = option.entry->id == kCallHex      ? settings.call
                                  : option.entry->id == kContextHex ? settings.context
                                                                    : settings.unknown;
            // The mark childArguments sends for an empty string; it is no hex digit, so it cannot
            // be mistaken for data. For the unknown callsign it also leaves unknownGiven unset.
            if (value == "-") {
                target.clear();
                return {};
            }
            if (!fromHex(value, target))
                return std::string(option.entry->name) + " takes hex digits";
            if (option.entry->id == kUnknownHex) settings.unknownGiven = true;
            return {};
        }
        case kReportHandle: {
            char* end = nullptr;
            const unsigned long long handle = std::strtoull(value.c_str(), &end, 16);
            // The whole value must be hexadecimal, as childArguments prints it: "1a4" is handle
            // 420. Zero is refused because ChildRequest uses it for no handle.
            if (value.empty() || *end != '\0' || handle == 0)
                return "--report-handle takes a handle";
            request.reportHandle = static_cast<std::uintptr_t>(handle);
            return {};
        }
        default:
            return "unknown option";
    }
}

// A setting the child needs has to be listed here, or the child runs with its default. The "--"
// before the module keeps a path that begins with a dash from being read as an option.
std::vector<std::string> childArguments(const Check& check, const Settings& settings,
                                        std::uintptr_t reportHandle) {
    char handle[32];
    std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(reportHandle));
    return {"--run-check",
            check.name,
            "--call-hex",
            settings.call.empty() ? "-" : toHex(settings.call),
            "--context-hex",
            settings.context.empty() ? "-" : toHex(settings.context),
            "--unknown-hex",
            settings.unknown.empty() ? "-" : toHex(settings.unknown),
            "--soak",
            std::to_string(settings.soak),
            "--bind",
            callbookhost::bindingWord(settings.binding),
            "--threads",
            std::to_string(settings.threads),
            "--timeout",
            std::to_string(settings.timeout),
            "--report-handle",
            handle,
            "--",
            settings.module};
}

#endif

}  // namespace callbookcheck
