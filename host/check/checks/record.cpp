// The record the known callsign gets, the size rule and the order of the checks.
#include <climits>
#include <cstdio>
#include <cstring>

#include "checks/themes.hpp"
#include "helpers.hpp"
#include "record_reader.hpp"

namespace callbookcheck {
namespace {

// Judges the answers lookUpKnown has gathered, making no call of its own. The order matters: the
// record is parsed only once it is known to be found, terminated and the same on a second call, so
// a later message never blames the format for an earlier fault.
Outcome checkFound(Subject& subject) {
    const Known known = lookUpKnown(subject);
    const std::string call = quoted(subject.settings().call);
    const std::string with = " with a buffer of " + std::to_string(known.size) + " bytes";
    if (known.result == LookupNotFound)
        return fail(answered(call + with, known.result, 0) +
                    ": give a callsign your module knows with --call");
    if (known.result != LookupFound) return fail(answered(call + with, known.result, 0));
    if (!known.terminated)
        return fail("no NUL within the " + std::to_string(known.size) + " bytes of the buffer");
    if (known.secondResult != LookupFound)
        return fail("asked again, " + answered(call + with, known.secondResult, 0));
    // A negative index means no such byte. Otherwise the two values tell the cases apart: each
    // equal to its own call's fill means the byte was left untouched, anything else means the
    // module's own output varies.
    if (known.unwritten >= 0) {
        const auto first =
            static_cast<unsigned char>(known.record[static_cast<std::size_t>(known.unwritten)]);
        char bytes[80];
        std::snprintf(bytes, sizeof bytes, " (0x%02X with one fill, 0x%02X with the other)", first,
                      known.secondByte);
        const std::string which = "byte " + std::to_string(known.unwritten) + " of the record";
        if (first == kPatterns[0] && known.secondByte == kPatterns[1])
            return fail(which + " was not written: it holds the buffer's fill byte" + bytes);
        return fail(which + " differs between two calls" + bytes);
    }

    const callbookhost::Record record =
        callbookhost::readRecord(known.record.data(), known.record.size());
    // n counts the NUL, so 1 is a NUL alone. Tested first, or an empty record would be reported as
    // one lacking its separator.
    if (known.n == 1) return fail("the record is empty");
    if (!record.leading.empty() || known.record[0] != CallbookFieldSeparator)
        return fail("the record does not begin with a separator (0x01)");
    // Lower than any code that reaches the comparison, since negative codes return before it, so
    // the first field passes.
    int previous = -1;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const callbookhost::RecordField& field = record.fields[i];
        const std::string where = "field " + std::to_string(i + 1);
        if (field.code < 0) return fail(where + ": a separator with no code before the NUL");
        // Has to come before the order test, which a leading code of 1 would pass (1 > -1).
        if (field.code == CallbookFieldSeparator)
            return fail(where + ": two separators in a row (0x01 as a code)");
        // Equal codes fail too, so a repeated field is caught here: 5 after 5 is refused just as 4
        // after 5 is.
        if (field.code <= previous)
            return fail(where + ": code " + std::to_string(field.code) + " after " +
                        std::to_string(previous) + ", not ascending");
        previous = field.code;
        if (field.code == CallbookFieldCallsign && field.text != subject.settings().call)
            return fail("the callsign field holds " + quoted(std::string(field.text)) +
                        ", not the callsign asked");
    }
    return pass("record of " + std::to_string(known.n - 1) + " bytes and its NUL, " +
                std::to_string(record.fields.size()) + " fields in ascending code order" +
                (known.size > kLargeSize
                     ? ", got with a buffer grown to " + std::to_string(known.size) + " bytes"
                     : std::string()));
}

// Sizes near the top of the range, each with a buffer whose first n + 1 bytes are
// writable and followed by no-access pages as far as the process's address space allows:
// a correct provider writes its n bytes, one that computes with the size and wraps
// refuses it, and one that writes where the size says faults.
constexpr int kTopSizes[] = {INT_MAX, INT_MAX - 1, 1 << 30, 1 << 24, (1 << 20) + 1};

// Claims `size` bytes to the module while only n + 1 can be written. Returns an empty string when
// the answer is right, otherwise the text checkSizeRule fails with.
std::string tryTopSize(Subject& subject, const Known& known, int size) {
    const Settings& s = subject.settings();
    const std::size_t n = static_cast<std::size_t>(known.n);
    const std::size_t page = callbookhost::Pages::pageSize();
    // Rounds n + 1 up to whole pages: with 4096-byte pages, n = 100 gives 4096 and n = 4096 gives
    // 8192.
    const std::size_t writable = (n + 1 + page - 1) / page * page;
    callbookhost::Pages pages;
    // The no-access stretch wanted after the writable pages. It is halved until the reservation
    // succeeds and given up below 1 MiB: INT_MAX can shrink to 2^21 - 1, while 2^20 + 1 gets a
    // single try.
    std::size_t reach = static_cast<std::size_t>(size);
    // On 32-bit Windows the address space has less room than 2 GiB in one piece.
    while (!pages.reserve(writable + reach, writable))
        if ((reach /= 2) < (1u << 20)) return "cannot reserve address space for the buffer";
    // Placed against the end of the writable pages, so that the first write past byte n faults
    // instead of landing in slack.
    char* buffer = pages.end() - (n + 1);
    std::memset(buffer, kPatterns[0], n + 1);
    subject.step("bufferSize " + std::to_string(size) + " with n + 1 writable bytes");
    const int result = subject.call(s.context.c_str(), s.call.c_str(), buffer, size);
    const std::string what = "bufferSize " + std::to_string(size);
    if (result != LookupFound) return answered(what, result, 0);
    if (std::memcmp(buffer, known.record.data(), n) != 0)
        return what + " gets other bytes than a buffer of " + std::to_string(known.size);
    // Byte n is still writable, so a write there raises no fault; only the lost fill byte shows
    // it.
    if (static_cast<unsigned char>(buffer[n]) != kPatterns[0])
        return what + " wrote byte " + std::to_string(n) + ", past the record and its NUL";
    return {};
}

// Tries sizes around n, then the top ones. Only the first wrong answer is kept for the verdict,
// though the six small cases are all called regardless.
Outcome checkSizeRule(Subject& subject, const Known& known) {
    const Settings& s = subject.settings();
    callbookhost::Pages buffer;
    if (!buffer.allocate(static_cast<std::size_t>(known.n) + 64)) return fail("out of memory");
    const int n = known.n;
    // The size must exceed n, not just reach it: with n = 20, sizes 20 and 19 are too small and 21
    // is the first accepted. Zero and negative sizes must be refused as well, which a provider
    // comparing them as unsigned would miss.
    const struct {
        int size;
        int expected;
    } cases[] = {{n, LookupBufferTooSmall},     {n + 1, LookupFound},
                 {n - 1, LookupBufferTooSmall}, {0, LookupBufferTooSmall},
                 {-1, LookupBufferTooSmall},    {INT_MIN, LookupBufferTooSmall}};
    std::string wrong;
    for (const auto& c : cases) {
        subject.step("bufferSize " + std::to_string(c.size));
        // Refilled for every case, or a record written during the refused n call could make the n
        // + 1 call look right.
        std::memset(buffer.data(), kPatterns[0], buffer.size());
        const int result = subject.call(s.context.c_str(), s.call.c_str(), buffer.data(), c.size);
        if (result != c.expected && wrong.empty())
            wrong = answered("bufferSize " + std::to_string(c.size), result, c.expected);
        // With `wrong` still empty the result was the expected one, so only the n + 1 case gets as
        // far as comparing bytes.
        if (result == LookupFound && wrong.empty() &&
            std::memcmp(buffer.data(), known.record.data(), known.record.size()) != 0)
            wrong =
                "bufferSize " + std::to_string(c.size) + " gets other bytes than a large buffer";
    }
    // A top size not above n would rightly be refused, so a very long record skips it. The first
    // failure also ends these trials.
    for (const int size : kTopSizes)
        if (wrong.empty() && size > n) wrong = tryTopSize(subject, known, size);
    if (!wrong.empty())
        return fail(wrong + " (n = " + std::to_string(n) + ", the record and its NUL)");
    return pass("n = " + std::to_string(n) +
                ": n and below refused, n + 1 accepted, and INT_MAX, INT_MAX - 1, 2^30, 2^24 "
                "and 2^20 + 1 with n + 1 writable bytes");
}

// Every case breaks at least two rules at once, so the answer reveals which one the module tests
// first. With an empty context, an unknown callsign and size 0, LookupNotFound would mean the
// callsign came before the context, LookupBufferTooSmall that the size did.
Outcome checkOrder(Subject& subject) {
    const Settings& s = subject.settings();
    callbookhost::Pages buffer;
    if (!buffer.allocate(kLargeSize)) return fail("out of memory");
    // Held in a local because the table below keeps pointers into it.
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

// The list is built on the first call and lives until the program ends, so the reference stays
// good. The wrappers fit each body to the plain function pointer in Check; checkSizeRule also
// needs a Known, hence withRecord.
const std::vector<Check>& recordChecks() {
    static const std::vector<Check> checks = {
        {"found", "the known callsign is found and its record is well formed",
         withLookup<checkFound>},
        {"size-rule",
         "bufferSize n (record and NUL) is refused, n + 1 up to INT_MAX accepted, 0 and below "
         "refused",
         withRecord<checkSizeRule>},
        {"order", "an empty context wins over everything, an unknown callsign over the size",
         withLookup<checkOrder>},
    };
    return checks;
}

}  // namespace callbookcheck
