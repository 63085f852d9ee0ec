// The record the known callsign gets, the size rule and the order of the checks.
#include <climits>
#include <cstring>

#include "checks/themes.hpp"
#include "helpers.hpp"
#include "record_reader.hpp"

namespace callbookcheck {
namespace {

Outcome checkFound(Subject& subject) {
    const Known known = lookUpKnown(subject);
    const std::string call = quoted(subject.settings().call);
    if (known.result == LookupNotFound)
        return fail(answered(call + " with a buffer of 65536 bytes", known.result, 0) +
                    ": give a callsign your module knows with --call");
    if (known.result != LookupFound)
        return fail(answered(call + " with a buffer of 65536 bytes", known.result, 0));
    if (!known.terminated) return fail("no NUL within the 65536 bytes of the buffer");

    const callbookhost::Record record =
        callbookhost::readRecord(known.record.data(), known.record.size());
    if (known.n == 1) return fail("the record is empty");
    if (!record.leading.empty() || known.record[0] != CallbookFieldSeparator)
        return fail("the record does not begin with a separator (0x01)");
    int previous = -1;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const callbookhost::RecordField& field = record.fields[i];
        const std::string where = "field " + std::to_string(i + 1);
        if (field.code < 0) return fail(where + ": a separator with no code before the NUL");
        if (field.code == CallbookFieldSeparator)
            return fail(where + ": two separators in a row (0x01 as a code)");
        if (field.code <= previous)
            return fail(where + ": code " + std::to_string(field.code) + " after " +
                        std::to_string(previous) + ", not ascending");
        previous = field.code;
        if (field.code == CallbookFieldCallsign && field.text != subject.settings().call)
            return fail("the callsign field holds " + quoted(std::string(field.text)) +
                        ", not the callsign asked");
    }
    return pass("record of " + std::to_string(known.n - 1) + " bytes and its NUL, " +
                std::to_string(record.fields.size()) + " fields in ascending code order");
}

Outcome checkSizeRule(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    callbookhost::Pages buffer;
    if (!buffer.allocate(static_cast<std::size_t>(known.n) + 64)) return fail("out of memory");
    const int n = known.n;
    const struct {
        int size;
        int expected;
    } cases[] = {{n, LookupBufferTooSmall},     {n + 1, LookupFound},
                 {n - 1, LookupBufferTooSmall}, {0, LookupBufferTooSmall},
                 {-1, LookupBufferTooSmall},    {INT_MIN, LookupBufferTooSmall}};
    std::string wrong;
    for (const auto& c : cases) {
        subject.step("bufferSize " + std::to_string(c.size));
        std::memset(buffer.data(), kPatterns[0], buffer.size());
        const int result = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), c.size);
        if (result != c.expected && wrong.empty())
            wrong = answered("bufferSize " + std::to_string(c.size), result, c.expected);
        if (result == LookupFound && wrong.empty() &&
            std::memcmp(buffer.data(), known.record.data(), known.record.size()) != 0)
            wrong =
                "bufferSize " + std::to_string(c.size) + " gets other bytes than a large buffer";
    }
    if (!wrong.empty())
        return fail(wrong + " (n = " + std::to_string(n) + ", the record and its NUL)");
    return pass("n = " + std::to_string(n) + ": n and below refused, n + 1 accepted");
}

Outcome checkOrder(Subject& subject) {
    const Settings& s = subject.settings();
    callbookhost::Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    const std::string unknown = unknownCall(s);
    const struct {
        const char* what;
        const char* context;
        const char* call;
        int size;
        int expected;
    } cases[] = {
        {"an empty context, an unknown callsign and bufferSize 0", "", unknown.c_str(), 0,
         LookupNoContext},
        {"an empty context, the known callsign and bufferSize 0", "", s.call.c_str(), 0,
         LookupNoContext},
        {"an unknown callsign and bufferSize 0", s.context.c_str(), unknown.c_str(), 0,
         LookupNotFound},
        {"an unknown callsign and bufferSize -1", s.context.c_str(), unknown.c_str(), -1,
         LookupNotFound},
    };
    for (const auto& c : cases) {
        subject.step(c.what);
        const int result = subject.call(c.context, c.call, buffer.data(), c.size);
        if (result != c.expected) return fail(answered(c.what, result, c.expected));
    }
    return pass("the context is tested first, then the callsign, then the size");
}

}  // namespace

const std::vector<Check>& recordChecks() {
    static const std::vector<Check> checks = {
        {"found", "the known callsign is found and its record is well formed",
         withLookup<checkFound>},
        {"size-rule",
         "bufferSize n (record and NUL) is refused, n + 1 accepted, 0 and below refused",
         withRecord<checkSizeRule>},
        {"order", "an empty context wins over everything, an unknown callsign over the size",
         withLookup<checkOrder>},
    };
    return checks;
}

}  // namespace callbookcheck
