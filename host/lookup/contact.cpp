#include "contact.hpp"

#include <cstdint>
#include <cstring>

#include "station.hpp"

namespace callbookhost {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the 4 bytes at `name` are "CALL" in any case, compared as one word: a byte with
// the case bit set is the lower-case letter only when it is that letter in either case.
bool isCall(const char* name) {
    std::uint32_t word, call;
    std::memcpy(&word, name, sizeof word);
    std::memcpy(&call, "call", sizeof call);
    return (word | 0x20202020u) == call;
}

static_assert(kStationFieldCount <= static_cast<int>(adif::FieldSet::kMaxNames),
              "every station field has a slot");

// The record's one CALL field; null when it has none or more than one. Most names are not
// 4 bytes long, which is looked at first; the fields are taken four at a time, as a record
// has a dozen or so, so that the look at each is mostly a compare and a branch.
[[gnu::always_inline]] inline const adif::Field* callField(const adif::Unit& record) {
    const char* const bytes = record.bytes.data();
    const adif::Field* found = nullptr;
    // False for a second CALL.
    const auto look = [&](const adif::Field& field) {
        if (field.nameLength != 4 || !isCall(bytes + field.tag + 1)) return true;
        if (found != nullptr) return false;
        found = &field;
        return true;
    };
    const adif::Field* field = record.fields.begin();
    const adif::Field* const end = record.fields.end();
    for (; end - field >= 4; field += 4)
        if (!look(field[0]) || !look(field[1]) || !look(field[2]) || !look(field[3]))
            return nullptr;
    for (; field != end; ++field)
        if (!look(*field)) return nullptr;
    return found;
}

// `field` with blanks at both ends removed, into `data`; false when nothing is left.
bool trimmed(std::string_view field, std::string_view& data) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    while (begin < end && isBlank(*begin)) ++begin;
    while (end > begin && isBlank(end[-1])) --end;
    data = std::string_view(begin, static_cast<std::size_t>(end - begin));
    return !data.empty();
}

// `data` with its ASCII letters in upper case, into `call`.
void upperCopy(std::string_view data, std::string& call) {
    call.assign(data.data(), data.size());
    for (char& c : call) c = upper(c);
}

// Bytes looked at eight at a time, as one word whose lowest byte is the first.
constexpr std::uint64_t kEach = 0x0101010101010101u;
constexpr std::uint64_t kTopBits = kEach * 0x80;
constexpr std::uint64_t kLowBits = kEach * 0x7F;

std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// The top bit of each byte of `word` that keeps a callsign from being used as it is
// written: a blank, a NUL or another byte below '!', or a lower-case ASCII letter. Exact
// for each byte, as a byte's low 7 bits plus or minus these constants stay within it.
constexpr std::uint64_t oddBytes(std::uint64_t word) {
    const std::uint64_t low = word & kLowBits;
    const std::uint64_t belowBang = ~((low + kEach * (0x80 - '!')) | word);
    const std::uint64_t lower =
        (kEach * (0x7F + 'z' + 1) - low) & ~word & (low + kEach * (0x80 - 'a'));
    return (belowBang | lower) & kTopBits;
}

// The 8 bytes as a word, as wordAt reads them.
constexpr std::uint64_t wordOf(const char (&bytes)[9]) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(bytes[i]);
    return word;
}
static_assert(oddBytes(wordOf("DL1ABC/P")) == 0 && oddBytes(wordOf("@Z[`{!\x7f\xff")) == 0,
              "upper case, digits, signs and 8-bit bytes are kept as they are");
static_assert(oddBytes(wordOf("a z\x20\t\r\n\x01")) == kTopBits &&
                  oddBytes(wordOf("AAAAAAA\0")) == std::uint64_t{1} << 63,
              "lower case, blanks and bytes below '!' are each marked, and no other");

// Whether the `size` bytes at `data`, the data of a CALL field `offset` bytes into its
// record, are the callsign as they stand: 1 to 16 bytes, none of them among oddBytes. They are
// read as two words, which overlap for fewer than 16; for fewer than 8, as the one word
// that ends where the data ends, which is in the record when the data is 8 bytes into it
// or more, as it is after its tag "<CALL:n>".
bool plainCall(const char* data, std::size_t size, std::size_t offset) {
    if (size - 1 >= 16 || offset < 8) return false;
    const std::uint64_t odd = oddBytes(wordAt(data + size - 8));
    // Fewer than 8: the bytes before the data, the lowest, shifted out (by 64 - 8 * size).
    if (size < 8) return (odd >> ((0 - 8 * size) & 63)) == 0;
    return (odd | oddBytes(wordAt(data))) == 0;
}

// contactCallView for the callsign of `found` when it is not plainCall; kept out of the
// usual path, which then has fewer registers to save.
[[gnu::noinline]] bool otherCallView(std::string_view found, std::string& upper,
                                     std::string_view& call) {
    std::string_view data;
    if (!trimmed(found, data)) return false;
    // One look at each byte for a lower-case letter or a NUL.
    bool plain = true;
    for (char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (static_cast<unsigned char>(byte - 'a') < 26 || byte == 0) {
            plain = false;
            break;
        }
    }
    if (plain) {
        call = data;
        return true;
    }
    if (data.find('\0') != std::string_view::npos) return false;
    upperCopy(data, upper);
    call = upper;
    return true;
}

}  // namespace

bool contactCall(const adif::Unit& record, std::string& call) {
    const adif::Field* found = callField(record);
    std::string_view data;
    if (found == nullptr || !trimmed(record.data(*found), data)) return false;
    upperCopy(data, call);
    return true;
}

bool contactCallView(const adif::Unit& record, std::string& upper, std::string_view& call) {
    const adif::Field* found = callField(record);
    if (found == nullptr) return false;
    // Most often a short callsign in upper case with no blank around it, used in place.
    const char* const data = record.bytes.data() + found->data;
    if (plainCall(data, found->dataLength, found->data)) {
        call = std::string_view(data, found->dataLength);
        return true;
    }
    return otherCallView(std::string_view(data, found->dataLength), upper, call);
}

namespace detail {

adif::FieldSet makeStationFieldSet() {
    adif::FieldSet set;
    for (int i = 0; i < kStationFieldCount; ++i) set.add(adifName(static_cast<StationField>(i)));
    // LAT and LON are one location: filled and replaced together.
    set.fillTogether(static_cast<int>(kLatitudeField), static_cast<int>(kLongitudeField));
    return set;
}

}  // namespace detail

}  // namespace callbookhost
