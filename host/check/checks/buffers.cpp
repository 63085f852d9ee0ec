// What a call may write and read: a success writes the record and its NUL and nothing
// else, a failure writes nothing, whatever the buffer's size and where it starts; and no
// byte is read past a string's NUL.
#include <cstring>

#include "checks/themes.hpp"
#include "helpers.hpp"

namespace callbookcheck {
namespace {

using callbookhost::Pages;

Outcome checkUntouched(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    const int n = known.n;
    const std::string unknown = unknownCall(s);
    // Sizes beyond any a provider might special-case, and buffers that start off a page
    // boundary, even an odd byte off it.
    const std::size_t sizes[] = {static_cast<std::size_t>(n) + 1,
                                 static_cast<std::size_t>(n) + 2,
                                 static_cast<std::size_t>(n) + 15,
                                 static_cast<std::size_t>(n) + 64,
                                 4096,
                                 1 << 16,
                                 1 << 20};
    const std::size_t offsets[] = {0, 1, 3, 7, 13, 4093};
    struct Call {
        const char* what;
        const char* context;
        const char* call;
        int size;  // 0 and below as they are; kWhole: the buffer's own size
    };
    constexpr int kWhole = 1;
    const Call calls[] = {
        {"an unknown callsign", s.context.c_str(), unknown.c_str(), kWhole},
        {"an empty context", "", s.call.c_str(), kWhole},
        {"bufferSize n", s.context.c_str(), s.call.c_str(), n},
        {"bufferSize 0", s.context.c_str(), s.call.c_str(), 0},
        {"bufferSize -1", s.context.c_str(), s.call.c_str(), -1},
        {"an unknown callsign and bufferSize 0", s.context.c_str(), unknown.c_str(), 0},
        {"the known callsign", s.context.c_str(), s.call.c_str(), kWhole},
    };
    int made = 0;
    const Budget budget(s);
    bool cut = false;
    for (const std::size_t size : sizes) {
        for (const std::size_t offset : offsets) {
            // A slow provider gets as many as fit in the time, the small sizes first.
            if (made > 0 && budget.over()) {
                cut = true;
                break;
            }
            Watched buffer(size, offset);
            if (!buffer.ok()) return fail("out of memory");
            for (const Call& call : calls) {
                const int bufferSize = call.size == kWhole ? static_cast<int>(size) : call.size;
                for (unsigned char pattern : kPatterns) {
                    buffer.fill(pattern);
                    const std::string where = std::string(call.what) + " into " +
                                              std::to_string(size) + " bytes at offset " +
                                              std::to_string(offset);
                    subject.step(where);
                    // The strings go as read-only copies: a write into them faults.
                    const int result =
                        subject.call(call.context, call.call, buffer.data(), bufferSize);
                    ++made;
                    const bool success = result == LookupFound;
                    if (success && std::memcmp(buffer.data(), known.record.data(),
                                               static_cast<std::size_t>(n)) != 0)
                        return fail(where + ": the record differs from the one a buffer of " +
                                    std::to_string(known.size) + " bytes gets");
                    bool changed = false;
                    const long byte =
                        buffer.firstChanged(success ? static_cast<std::size_t>(n) : 0, changed);
                    if (changed)
                        return fail(where + " (bufferSize " + std::to_string(bufferSize) +
                                    ", answered " + std::to_string(result) + ") changed " +
                                    whichByte(byte, size) +
                                    (success ? ", past the record and its NUL" : ""));
                }
            }
        }
    }
    return pass(std::to_string(made) + " calls into buffers of " +
                (cut ? "the sizes and offsets there was time for" : "7 sizes at 6 offsets") +
                ": failures write nothing, a success the record and its NUL only");
}

// A copy of `text` and its NUL whose NUL is the last byte before a no-access page.
const char* atPageEnd(Pages& pages, const std::string& text) {
    char* at = pages.end() - text.size() - 1;
    std::memcpy(at, text.c_str(), text.size() + 1);
    return at;
}

Outcome checkBoundedReads(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    Pages call, context, buffer, exact;
    if (!call.allocate(s.call.size() + 1, true) || !context.allocate(s.context.size() + 1, true) ||
        !buffer.allocate(static_cast<std::size_t>(roomFor(known))) ||
        !exact.allocate(static_cast<std::size_t>(known.n), true))
        return fail("cannot set up guard pages");
    const std::string prefix = s.call.substr(0, s.call.empty() ? 0 : s.call.size() - 1);
    const struct {
        std::string what;
        std::string context;
        std::string call;
        int expected;
    } cases[] = {
        {"the known callsign ending at a no-access page", s.context, s.call, LookupFound},
        {"a prefix of the callsign ending at a no-access page", s.context, prefix, LookupNotFound},
        {"an empty callsign at a no-access page", s.context, "", LookupNotFound},
        {"a one-byte context ending at a no-access page", "x", s.call, LookupFound},
        {"the context ending at a no-access page", s.context, s.call, LookupFound},
        {"an empty context at a no-access page", "", s.call, LookupNoContext},
    };
    std::string notes;
    for (const auto& c : cases) {
        subject.step(c.what);
        const int result = subject.call(atPageEnd(context, c.context), atPageEnd(call, c.call),
                                        buffer.data(), roomFor(known));
        std::string callsign;
        if (result == LookupFound && c.expected == LookupNotFound &&
            recordCallsign(buffer.data(), buffer.size(), callsign) && callsign == c.call) {
            notes = "; " + quoted(c.call) + " has a record of its own";
            continue;
        }
        if (result != c.expected) return fail(answered(c.what, result, c.expected));
    }
    // Exactly n writable bytes before a no-access page, and bufferSize n + 1: a correct
    // provider writes n bytes and never the one it was promised but does not need.
    char* tight = exact.end() - known.n;
    subject.step("n writable bytes before a no-access page and bufferSize n + 1");
    const int result = subject.call(s.context.c_str(), s.call.c_str(), tight, known.n + 1);
    if (result != LookupFound)
        return fail(answered("bufferSize n + 1 before a no-access page", result, 0));
    if (std::memcmp(tight, known.record.data(), static_cast<std::size_t>(known.n)) != 0)
        return fail("the record written before a no-access page differs");
    return {notes.empty() ? Status::Pass : Status::Note,
            "reads stop at each NUL; a success writes no byte past n" + notes};
}

}  // namespace

const std::vector<Check>& bufferChecks() {
    static const std::vector<Check> checks = {
        {"untouched",
         "failures leave every byte of the buffer alone, a success writes n bytes only, at "
         "any buffer size and offset",
         withRecord<checkUntouched>},
        {"bounded-reads",
         "no byte is read past a NUL or written past n, proven with no-access pages",
         withRecord<checkBoundedReads>},
    };
    return checks;
}

}  // namespace callbookcheck
