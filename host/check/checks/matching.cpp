// Which callsigns and contexts are answered how: the key matches exactly, byte for byte,
// and any context that is not empty is as good as another. The callsigns tried are a
// sweep of the space around the known one (every one-byte edit), not a list of guesses.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

using callbookhost::Pages;

// Strings that printf-like code, escaping, quoting or a fixed buffer trip over: as
// callsigns (after the known one, and alone) and as contexts.
std::vector<std::string> awkwardStrings(const std::string& base) {
    std::string controls, high;
    for (int byte = 0x01; byte < 0x20; ++byte) controls += static_cast<char>(byte);
    controls += '\x7F';
    for (int byte = 0x80; byte <= 0xFF; ++byte) high += static_cast<char>(byte);
    std::vector<std::string> strings;
    for (const char* text : {"%s%n", "%s%s%s%s%s%s%s%s%n%n", "%n%n%n%n", "%x%x%x%x%p", "%%", "\\",
                             "\\\\", "\\x00\\0", "\"", "'", "`", "\"'\\"}) {
        strings.push_back(text);
        strings.push_back(base + text);
    }
    strings.push_back(controls);
    strings.push_back(high);
    strings.push_back(base + controls);
    strings.push_back(base + high);
    for (const std::size_t length :
         {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{4096}}) {
        std::string padded = base.substr(0, std::min(base.size(), length));
        padded.resize(length, 'X');
        strings.push_back(padded);
        strings.push_back(std::string(length, 'A'));
    }
    return strings;
}

// Every callsign a one-byte edit away from `call`, and the forms a lenient provider might
// take for it; `call` itself is not among them, and none twice.
std::vector<std::string> nearMisses(const std::string& call) {
    std::vector<std::string> misses;
    std::unordered_set<std::string> seen{call};
    auto add = [&](const std::string& miss) {
        if (seen.insert(miss).second) misses.push_back(miss);
    };
    // The forms a lenient provider takes for the callsign come first, as they say the
    // most when one is found: blanks, line endings, prefixes and suffixes, and strings far longer
    // than a callsign.
    for (const char* around : {" ", "\t", "  "}) {
        add(around + call);
        add(call + around);
    }
    for (const char* ending : {"\r\n", "\n", "\r"}) add(call + ending);
    for (const char* prefix : {"F/", "DL/", "W1/", "VP2E/"}) add(prefix + call);
    for (const char* suffix :
         {"/P", "/M", "/MM", "/AM", "/QRP", "/A", "/1", "/9", "-9", "-1", "-15", "/"})
        add(call + suffix);
    add("");
    add(call + std::string(1000, 'X'));  // longer than any fixed copy
    add(call + std::string(65536, 'X'));
    const std::size_t length = call.size();
    // Case: each letter alone, then all of them each way.
    auto flip = [](char c) {
        if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
        if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
        return c;
    };
    std::string lower = call, upper = call, flipped = call;
    for (std::size_t at = 0; at < length; ++at) {
        std::string miss = call;
        miss[at] = flip(miss[at]);
        add(miss);
        if (call[at] >= 'A' && call[at] <= 'Z') lower[at] = flip(call[at]);
        if (call[at] >= 'a' && call[at] <= 'z') upper[at] = flip(call[at]);
        flipped[at] = flip(call[at]);
    }
    add(lower);
    add(upper);
    add(flipped);
    // Wildcard and pattern characters for the rest of the callsign, and for its start.
    for (const char wildcard : {'*', '?', '%', '_', '[', ']', '.'})
        for (std::size_t at = 0; at <= length; ++at) {
            add(call.substr(0, at) + wildcard);
            add(std::string(1, wildcard) + call.substr(at));
        }
    add("[" + call + "]");
    add("*");
    add("%");
    // Each byte deleted; neighbours transposed; every byte value but NUL in place of each
    // byte, and inserted before each byte and at the end.
    for (std::size_t at = 0; at < length; ++at) add(call.substr(0, at) + call.substr(at + 1));
    for (std::size_t at = 0; at + 1 < length; ++at) {
        std::string miss = call;
        std::swap(miss[at], miss[at + 1]);
        add(miss);
    }
    for (std::size_t at = 0; at < length; ++at)
        for (int byte = 0x01; byte <= 0xFF; ++byte) {
            std::string miss = call;
            miss[at] = static_cast<char>(byte);
            add(miss);
        }
    for (std::size_t at = 0; at <= length; ++at)
        for (int byte = 0x01; byte <= 0xFF; ++byte)
            add(call.substr(0, at) + static_cast<char>(byte) + call.substr(at));
    for (const std::string& awkward : awkwardStrings(call)) add(awkward);
    return misses;
}

Outcome checkExactMatch(Subject& subject) {
    const Settings& s = subject.settings();
    const std::vector<std::string> misses = nearMisses(s.call);
    Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    std::memset(buffer.data(), kPatterns[0], kLargeSize);
    std::string ownRecords;
    int own = 0;
    std::size_t made = 0;
    // Half the time a check may take: a sweep cut short misses what it was for.
    const Budget budget(s, 2);
    for (const std::string& miss : misses) {
        // A slow provider gets as many as fit in the time, the named forms first.
        if (made > 0 && budget.over()) break;
        ++made;
        subject.step("the callsign " + quoted(miss));
        const int result = subject.call(s.context.c_str(), miss.c_str(), buffer.data(), kLargeSize);
        if (result == LookupNotFound) continue;
        // A callbook may know a station whose callsign is a near miss of another's (DL1AB
        // beside DL1ABC): a record of that very callsign is an answer, not a fault.
        std::string callsign;
        if (result == LookupFound && recordCallsign(buffer.data(), kLargeSize, callsign) &&
            callsign == miss) {
            if (own++ < 3) ownRecords += (ownRecords.empty() ? "" : ", ") + quoted(miss);
            std::memset(buffer.data(), kPatterns[0], kLargeSize);
            continue;
        }
        return fail(answered("the callsign " + quoted(miss), result, 1) +
                    (result == LookupFound ? " (with the record of " + quoted(callsign) + ")"
                                           : std::string()));
    }
    const std::string checked =
        (made < misses.size() ? std::to_string(made) + " (there was time for) of " : "") +
        std::to_string(misses.size()) +
        " near misses (every one-byte substitution, insertion and deletion, transpositions, "
        "case, wildcards, blanks, prefixes, suffixes, format and control characters, long)";
    if (own > 0)
        return note(checked + " are not found, or found with a record of their own: " + ownRecords +
                    (own > 3 ? " and " + std::to_string(own - 3) + " more" : ""));
    return pass(checked + " are not found");
}

Outcome checkContexts(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    const std::string unknown = unknownCall(s);
    std::vector<std::string> contexts = {" ",
                                         "\t",
                                         "x",
                                         "\xE9\xFF\x80",
                                         "\n",
                                         "0",
                                         std::string(20000, 'c'),
                                         std::string(65536, ' ')};
    for (int byte = 0x01; byte <= 0xFF; ++byte)
        if (byte < 0x20 || byte >= 0x7F)
            contexts.push_back(std::string(1, static_cast<char>(byte)));
    for (const std::string& awkward : awkwardStrings(s.context)) contexts.push_back(awkward);
    const auto size = static_cast<std::size_t>(roomFor(known));
    Pages buffer;
    if (!buffer.allocate(size)) return fail("out of memory");
    std::size_t made = 0;
    // Half the time a check may take: a sweep cut short misses what it was for.
    const Budget budget(s, 2);
    for (const std::string& context : contexts) {
        // A slow provider gets as many as fit in the time, the first ones first.
        if (made > 0 && budget.over()) break;
        ++made;
        subject.step("the context " + quoted(context) + " and the known callsign");
        std::memset(buffer.data(), kPatterns[1], known.record.size() + 1);
        int result = subject.call(context.c_str(), s.call.c_str(), buffer.data(), roomFor(known));
        if (result != LookupFound)
            return fail(answered("the context " + quoted(context), result, 0) +
                        " (only an empty context is refused)");
        if (std::memcmp(buffer.data(), known.record.data(), known.record.size()) != 0)
            return fail("the context " + quoted(context) + " gets another record");
        subject.step("the context " + quoted(context) + " and an unknown callsign");
        result = subject.call(context.c_str(), unknown.c_str(), buffer.data(), roomFor(known));
        if (result != LookupNotFound)
            return fail(
                answered("the context " + quoted(context) + " and an unknown callsign", result, 1));
    }
    return pass((made < contexts.size() ? std::to_string(made) + " (there was time for) of " : "") +
                std::to_string(contexts.size()) +
                " contexts (blank, every control and 8-bit byte, format and quoting "
                "characters, 1 to 65536 bytes) answered as any other");
}

}  // namespace

const std::vector<Check>& matchingChecks() {
    static const std::vector<Check> checks = {
        {"exact-match",
         "every callsign one byte away from the known one (substituted, inserted, deleted, "
         "transposed), other case, wildcards and awkward characters are not found",
         withLookup<checkExactMatch>},
        {"contexts",
         "any context that is not empty, however short, long, 8-bit or full of format "
         "characters, is accepted",
         withRecord<checkContexts>},
    };
    return checks;
}

}  // namespace callbookcheck
