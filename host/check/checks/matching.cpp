// Which callsigns and contexts are answered how: the key matches exactly, byte for byte,
// and any context that is not empty is as good as another.
#include <algorithm>
#include <cstring>

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

using callbookhost::Pages;

// Near misses of `call`: each a form that a lenient provider might take for it.
std::vector<std::string> nearMisses(const std::string& call) {
    std::vector<std::string> misses;
    std::string lower = call, mixed = call;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (lower != call) misses.push_back(lower);
    for (char& c : mixed) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            break;
        }
    }
    if (mixed != call && mixed != lower) misses.push_back(mixed);
    for (const char* around : {" ", "\t"}) {
        misses.push_back(around + call);
        misses.push_back(call + around);
    }
    for (const char* ending : {"\r\n", "\n", "\r"}) misses.push_back(call + ending);
    for (const char* prefix : {"F/", "DL/", "W1/", "VP2E/"}) misses.push_back(prefix + call);
    for (const char* suffix :
         {"/P", "/M", "/MM", "/AM", "/QRP", "/A", "/1", "/9", "-9", "-1", "-15", "/"})
        misses.push_back(call + suffix);
    if (!call.empty()) {
        misses.push_back(call.substr(0, call.size() - 1));
        misses.push_back(call.substr(1));
    }
    misses.push_back(call + "X");
    misses.push_back(call + "\xE9");
    misses.push_back("");
    misses.push_back(call + std::string(1000, 'X'));  // longer than any fixed copy
    misses.push_back(call + std::string(65536, 'X'));
    return misses;
}

Outcome checkExactMatch(Subject& subject) {
    const Settings& s = subject.settings();
    const std::vector<std::string> misses = nearMisses(s.call);
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    std::string ownRecords;
    int own = 0;
    for (const std::string& miss : misses) {
        subject.step("the callsign " + quoted(miss));
        std::memset(buffer.data(), kPatterns[0], kLargeSize);
        const int result = subject.call(s.context.c_str(), miss.c_str(), buffer.data(), kLargeSize);
        if (result == LookupNotFound) continue;
        // A callbook may know a station whose callsign is a near miss of another's (DL1AB
        // beside DL1ABC): a record of that very callsign is an answer, not a fault.
        std::string callsign;
        if (result == LookupFound && recordCallsign(buffer.data(), kLargeSize, callsign) &&
            callsign == miss) {
            if (own++ < 3) ownRecords += (ownRecords.empty() ? "" : ", ") + quoted(miss);
            continue;
        }
        return fail(answered(quoted(miss), result, 1) +
                    (result == LookupFound ? " (with the record of " + quoted(callsign) + ")"
                                           : std::string()));
    }
    const std::string checked = std::to_string(misses.size()) +
                                " near misses (case, blanks, line endings, prefixes, suffixes, "
                                "shorter, longer, 8-bit, empty, long)";
    if (own > 0)
        return note(checked + " are not found, or found with a record of their own: " + ownRecords +
                    (own > 3 ? " and " + std::to_string(own - 3) + " more" : ""));
    return pass(checked + " are not found");
}

Outcome checkContexts(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    const std::string unknown = unknownCall(s);
    const std::string contexts[] = {" ",
                                    "\t",
                                    "x",
                                    "\xE9\xFF\x80",
                                    "\n",
                                    "0",
                                    std::string(20000, 'c'),
                                    std::string(65536, ' ')};
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    for (const std::string& context : contexts) {
        subject.step("the context " + quoted(context) + " and the known callsign");
        std::memset(buffer.data(), kPatterns[1], kLargeSize);
        int result = subject.call(context.c_str(), s.call.c_str(), buffer.data(), kLargeSize);
        if (result != LookupFound)
            return fail(answered("the context " + quoted(context), result, 0) +
                        " (only an empty context is refused)");
        if (std::memcmp(buffer.data(), known.record.data(), known.record.size()) != 0)
            return fail("the context " + quoted(context) + " gets another record");
        subject.step("the context " + quoted(context) + " and an unknown callsign");
        result = subject.call(context.c_str(), unknown.c_str(), buffer.data(), kLargeSize);
        if (result != LookupNotFound)
            return fail(
                answered("the context " + quoted(context) + " and an unknown callsign", result, 1));
    }
    return pass(std::to_string(sizeof contexts / sizeof contexts[0]) +
                " contexts (blank, tab, 8-bit, line break, 20000 and 65536 bytes) answered "
                "as any other");
}

}  // namespace

const std::vector<Check>& matchingChecks() {
    static const std::vector<Check> checks = {
        {"exact-match",
         "near misses of the callsign (case, blanks, line endings, prefixes, suffixes, "
         "shorter, longer, empty) are not found",
         withLookup<checkExactMatch>},
        {"contexts", "any context that is not empty, however short, long or 8-bit, is accepted",
         withRecord<checkContexts>},
    };
    return checks;
}

}  // namespace callbookcheck
