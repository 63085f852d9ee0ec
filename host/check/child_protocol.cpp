#include "child_protocol.hpp"

#include <cstdio>
#include <cstdlib>

#include "registry.hpp"
#include "text.hpp"

namespace callbookcheck {

std::string stepLine(const std::string& what) {
    return "step " + what + "\n";
}

std::string resultLine(const Outcome& outcome) {
    return std::string("result ") + statusWord(outcome.status) + " " + outcome.detail + "\n";
}

Report parseReport(const std::string& text) {
    Report report;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line cut short by a crash is no line
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 5, "step ") == 0) {
            report.lastStep = line.substr(5);
        } else if (line.compare(0, 7, "result ") == 0) {
            const std::size_t blank = line.find(' ', 7);
            const std::string word =
                line.substr(7, blank == std::string::npos ? std::string::npos : blank - 7);
            if (parseStatus(word, report.outcome.status)) {
                report.outcome.detail = blank == std::string::npos ? "" : line.substr(blank + 1);
                report.ended = true;
            }
        }
    }
    return report;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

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
enum ChildOption { kRunCheck = kChildOptionId, kCallHex, kContextHex, kReportHandle, kSettings };
}

const std::vector<callbookhost::OptionEntry>& childOptions() {
    static const std::vector<callbookhost::OptionEntry> options = {
        {kRunCheck, "--run-check", 0, "NAME", nullptr},
        {kCallHex, "--call-hex", 0, "HEX", nullptr},
        {kContextHex, "--context-hex", 0, "HEX", nullptr},
        {kReportHandle, "--report-handle", 0, "N", nullptr},
    };
    return options;
}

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
        case kContextHex: {
            std::string& target = option.entry->id == kCallHex ? settings.call : settings.context;
            if (value == "-") {
                target.clear();
                return {};
            }
            if (fromHex(value, target)) return {};
            return std::string(option.entry->name) + " takes hex digits";
        }
        case kReportHandle: {
            char* end = nullptr;
            const unsigned long long handle = std::strtoull(value.c_str(), &end, 16);
            if (value.empty() || *end != '\0' || handle == 0)
                return "--report-handle takes a handle";
            request.reportHandle = static_cast<std::uintptr_t>(handle);
            return {};
        }
        default:
            return "unknown option";
    }
}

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
