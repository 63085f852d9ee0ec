#include "station.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace callbookhost {

namespace {

// Thousandths of a minute in the fraction of a degree of more than kDigitsAtOnce digits
// `fraction` (digits only): the fraction times 60000, rounded half up, digit by digit from
// the right, carrying tenths; the first digit dropped rounds.
long milliMinutesOfLong(std::string_view fraction) {
    long carry = 0;
    int firstDroppedDigit = 0;
    for (std::size_t i = fraction.size(); i-- > 0;) {
        const long product = (fraction[i] - '0') * 60000L + carry;
        if (i == 0) firstDroppedDigit = static_cast<int>(product % 10);
        carry = product / 10;
    }
    return carry + (firstDroppedDigit >= 5 ? 1 : 0);
}

// Up to this many digits of a fraction are taken at once: the fraction F of n digits
// times 120000 fits 64 bits, and F * 60000 / 10^n rounded half up is
// (F * 120000 + 10^n) / (2 * 10^n).
constexpr std::size_t kDigitsAtOnce = 12;
constexpr std::uint64_t kLargestScale = 1000000000000ull;  // 10^kDigitsAtOnce
static_assert(kLargestScale - 1 <= (UINT64_MAX - kLargestScale) / 120000,
              "twelve digits times 120000, plus 10^12, fit 64 bits");

// "00" to "99", two digits a number.
struct DigitPairs {
    char text[200] = {};
    constexpr DigitPairs() {
        for (int n = 0; n < 100; ++n) {
            text[2 * n] = static_cast<char>('0' + n / 10);
            text[2 * n + 1] = static_cast<char>('0' + n % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// The two digits of `number` (below 100) at `at`.
void putPair(char* at, long number) {
    std::memcpy(at, kDigitPairs.text + 2 * number, 2);
}

}  // namespace

bool adifLocation(std::string_view degrees, bool latitude, char (&location)[kAdifLocationSize]) {
    return putAdifLocation(degrees, latitude, &location[0]);
}

bool putAdifLocation(std::string_view degrees, bool latitude, char* location) {
    const char* at = degrees.data();
    const char* end = at + degrees.size();
    // Blanks around are rare: a byte above the blank at either end tells there are none.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (at < end && static_cast<unsigned char>(*at) <= ' ')
        while (at < end && blank(*at)) ++at;
    if (end > at && static_cast<unsigned char>(end[-1]) <= ' ')
        while (end > at && blank(end[-1])) --end;
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+')) negative = *at++ == '-';
    // The whole degrees, of at most three digits but for zeros before them.
    const char* const whole = at;
    while (at < end && *at == '0') ++at;
    const char* const significant = at;
    unsigned long wholeDigits = 0;  // wraps past three digits, which are refused
    for (; at < end; ++at) {
        const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
        if (digit > 9) break;
        wholeDigits = wholeDigits * 10 + digit;
    }
    if (at - significant > 3) return false;
    long wholeDegrees = static_cast<long>(wholeDigits);
    const bool hasWhole = at > whole;
    // The fraction's digits, the first kDigitsAtOnce read at once as a number.
    const char* first = end;
    std::uint64_t digits = 0, scale = 1;
    unsigned any = 0;  // not 0 when a digit of the fraction is
    if (at < end && *at == '.') {
        first = ++at;
        const char* const most =
            static_cast<std::size_t>(end - first) > kDigitsAtOnce ? first + kDigitsAtOnce : end;
        for (; at < most; ++at) {
            const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
            if (digit > 9) break;
            any |= digit;
            digits = digits * 10 + digit;
            scale *= 10;
        }
        if (at == most) {
            for (; at < end; ++at) {  // past them, only whether they are all 0
                const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
                if (digit > 9) break;
                any |= digit;
            }
        }
        if (at == first) return false;  // "12." or "."
    }
    if (at != end || (!hasWhole && first == end)) return false;
    const long limit = latitude ? 90 : 180;
    if (wholeDegrees > limit || (wholeDegrees == limit && any != 0)) return false;

    const std::size_t fractionSize = first == end ? 0 : static_cast<std::size_t>(end - first);
    long milliMinutes = fractionSize <= kDigitsAtOnce
                            ? static_cast<long>((digits * 120000 + scale) / (2 * scale))
                            : milliMinutesOfLong(std::string_view(first, fractionSize));
    if (milliMinutes >= 60000) {
        milliMinutes -= 60000;
        ++wholeDegrees;
    }
    if (wholeDegrees == 0 && milliMinutes == 0) negative = false;

    // "XDDD MM.MMM": at most 180 degrees, minutes below 60, every place written.
    const long minutes = milliMinutes / 1000, thousandths = milliMinutes - minutes * 1000;
    const long hundreds = wholeDegrees >= 100 ? 1 : 0, tenths = thousandths / 10;
    location[0] = latitude ? (negative ? 'S' : 'N') : (negative ? 'W' : 'E');
    location[1] = static_cast<char>('0' + hundreds);
    putPair(location + 2, wholeDegrees - 100 * hundreds);
    location[4] = ' ';
    putPair(location + 5, minutes);
    location[7] = '.';
    // Thousandths as their tens (two digits) and their ones.
    putPair(location + 8, tenths);
    location[10] = static_cast<char>('0' + (thousandths - 10 * tenths));
    return true;
}

bool adifLocation(std::string_view degrees, bool latitude, std::string& location) {
    char text[kAdifLocationSize];
    if (!adifLocation(degrees, latitude, text)) return false;
    location.assign(text, sizeof text);
    return true;
}

void appendAdifField(std::string& out, std::string_view name, std::string_view data) {
    char length[24];
    const auto digits = static_cast<std::size_t>(
        std::to_chars(length, length + sizeof length, data.size()).ptr - length);
    // One growth of `out`, then each part copied into place.
    const std::size_t start = out.size();
    out.resize(start + name.size() + digits + data.size() + 3);
    char* at = &out[start];
    *at++ = '<';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = ':';
    at = std::copy(length, length + digits, at);
    *at++ = '>';
    std::copy(data.begin(), data.end(), at);
}

namespace {

// The place of the first byte of 8 whose top bit is set in `flags` (not 0), where the
// flags of the bytes before it are exact and those after it may not be; or 0, to look
// from the first byte on, where that place cannot be told cheaply.
std::size_t firstFlagged(std::uint64_t flags) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<std::size_t>(__builtin_ctzll(flags)) / 8;
#else
    (void)flags;
    return 0;
#endif
}

// The separators and NULs (the bytes below 2) of bytes[at, end), at most 64 bytes, a bit
// each, bytes[at] the lowest; and in `controls` the same for the control characters (below
// 0x20, or 0x7F) among them. bytes[0, end) may be read.
std::uint64_t stopsIn(const char* bytes, std::size_t at, std::size_t end, std::uint64_t& controls) {
    std::uint64_t stops = 0;
    controls = 0;
    std::size_t i = at;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a byte below 2 is its own minimum with 1, one below 0x20
    // its own minimum with 0x1F.
    auto add = [&](std::size_t from, unsigned shift) {
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        const auto low = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(word, _mm_set1_epi8(1)), word)));
        const auto control = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(word, _mm_set1_epi8(0x1F)), word),
                         _mm_cmpeq_epi8(word, _mm_set1_epi8(0x7F)))));
        stops |= static_cast<std::uint64_t>(low >> shift) << (i - at);
        controls |= static_cast<std::uint64_t>(control >> shift) << (i - at);
    };
    for (; end - i >= 16; i += 16) add(i, 0);
    // The rest as the last 16 bytes there are, those before it shifted out.
    if (i < end && end >= 16) {
        add(end - 16, static_cast<unsigned>(16 - (end - i)));
        return stops;
    }
#endif
    for (; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 2) stops |= std::uint64_t{1} << (i - at);
        if (byte < 0x20 || byte == 0x7F) controls |= std::uint64_t{1} << (i - at);
    }
    return stops;
}

std::size_t lowestBit(std::uint64_t bits) {
#if defined(__GNUC__)
    return static_cast<std::size_t>(__builtin_ctzll(bits));
#else
    std::size_t n = 0;
    for (; (bits & 1) == 0; bits >>= 1) ++n;
    return n;
#endif
}

// The record field codes that station fields are made from, each with a place of its own
// in StationTexts; every other code has place 0.
struct CodePlaces {
    static constexpr std::size_t kMost = 2 * kStationFieldCount + 1;
    unsigned char of[256] = {};
    std::size_t count = 1;
    constexpr CodePlaces() {
        for (const StationFieldSpec& entry : kStationFields)
            for (int code : entry.codes)
                if (code != 0 && of[code & 255] == 0)
                    of[code & 255] = static_cast<unsigned char>(count++);
    }
};
constexpr CodePlaces kCodePlaces;

// The record codes the table names, counted as often as they are named.
constexpr std::size_t codeUses() {
    std::size_t uses = 0;
    for (const StationFieldSpec& entry : kStationFields)
        for (int code : entry.codes) uses += code != 0 ? 1 : 0;
    return uses;
}
constexpr std::size_t kCodeUses = codeUses();
static_assert(kCodePlaces.count <= CodePlaces::kMost, "a place for each code");

// The text of the first field of each code that a station field is made from (as a host
// reading a record would read it), empty for a code the record lacks.
class StationTexts {
  public:
    explicit StationTexts(const Record& record) {
        for (const RecordField& field : record.fields)
            if (field.code >= 0)
                take(field.code,
                     field.text.data() != nullptr ? field.text : std::string_view("", 0));
    }

    // The same from the record's bytes, split as readRecord() splits them, without a
    // Record: up to the first NUL, each 0x01 followed by a code and its text. Done once
    // every code looked for is seen. The stops are found 64 bytes at a time and taken one
    // by one, each ending the text before it (at first the bytes before any field, taken
    // as a code looked for by none) and, but at the end, starting the next.
    StationTexts(const char* bytes, std::size_t size) : controls_(false) {
        constexpr std::size_t kStretch = 64;
        std::size_t wanted = kCodePlaces.count - 1;
        std::size_t text = 0;  // where the text of the field being read starts
        int code = 0;
        static_assert(kCodePlaces.of[0] == 0, "no station field is made from code 0");
        std::uint64_t codeFirst = 0;  // 1 when the stretch starts with the code after a stop
        for (std::size_t base = 0; base < size; base += kStretch) {
            std::uint64_t controls = 0;
            std::uint64_t stops = stopsIn(bytes, base, std::min(size, base + kStretch), controls);
            // A control character that is neither a stop nor the code after one is in a
            // text (or past the record's end, which does no harm).
            if ((controls & ~stops & ~(stops << 1 | codeFirst)) != 0) controls_ = true;
            codeFirst = stops >> 63;
            for (; stops != 0; stops &= stops - 1) {
                const std::size_t at = base + lowestBit(stops);
                if (take(code, std::string_view(bytes + text, at - text)) && --wanted == 0) return;
                // A NUL ends the record, as does a separator at its end.
                if (bytes[at] == '\0' || at + 1 == size) return;
                code = static_cast<unsigned char>(bytes[at + 1]);
                text = at + 2;
                // A code below 2 is no stop: the rare record that has one is read byte
                // by byte.
                if (code < 2) {
                    readSlowly(bytes, size);
                    return;
                }
            }
        }
        take(code, std::string_view(bytes + text, size - text));
    }

    std::string_view operator[](int code) const { return texts_[kCodePlaces.of[code & 255]]; }

    // False when no text holds a control character; true when one may.
    bool controls() const { return controls_; }

  private:
    static constexpr char kSeparator = static_cast<char>(CallbookFieldSeparator);
    static_assert(CallbookFieldSeparator == 1, "a separator is a byte below 2, as NUL is");

    // As the constructor from bytes reads them, from the start, one byte at a time.
    void readSlowly(const char* bytes, std::size_t size) {
        for (std::string_view& text : texts_) text = {};
        texts_[0] = std::string_view("", 0);
        controls_ = true;
        auto stop = [bytes, size](std::size_t at) {
            while (at < size && static_cast<unsigned char>(bytes[at]) >= 2) ++at;
            return at;
        };
        std::size_t at = stop(0);
        while (at < size && bytes[at] == kSeparator) {
            const std::size_t code = at + 1;
            if (code == size || bytes[code] == '\0') break;  // a separator ends the record
            at = stop(code + 1);
            take(static_cast<unsigned char>(bytes[code]),
                 std::string_view(bytes + code + 1, at - code - 1));
        }
    }

    // Whether the text of `code` was wanted and not yet seen, and now is. A text seen
    // views the record, and so is never null; the one of place 0 is taken already.
    bool take(int code, std::string_view text) {
        std::string_view& kept = texts_[kCodePlaces.of[code & 255]];
        if (kept.data() != nullptr) return false;
        kept = text;
        return true;
    }

    std::string_view texts_[CodePlaces::kMost] = {std::string_view("", 0)};  // [0] stays empty
    bool controls_ = true;
};

// The 8 bytes of `word` with the top bit of each that is a control character (below 0x20,
// or 0x7F) set, and perhaps of some after the first: a byte below 0x20 is one that
// borrows when 0x20 is taken from it, and has its top bit clear.
std::uint64_t controlsOf(std::uint64_t word) {
    constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 255, kTops = kOnes * 0x80;
    const std::uint64_t deleted = word ^ (kOnes * 0x7F);
    return (((word - kOnes * 0x20) & ~word) | ((deleted - kOnes) & ~deleted)) & kTops;
}

std::uint64_t controlsIn8(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return controlsOf(word);
}

// The first splitting byte of `text` from `i` on, one byte at a time; or npos.
std::size_t splittingByteFrom(std::string_view text, std::size_t i, bool lineBreaks) {
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F) continue;
        if (lineBreaks && (byte == '\r' || byte == '\n')) continue;
        return i;
    }
    return std::string_view::npos;
}

// The first byte of `text` that a reader of a log could split on, or npos.
std::size_t splittingByte(std::string_view text, bool lineBreaks) {
    if (text.size() < 8) return splittingByteFrom(text, 0, lineBreaks);
    // Eight bytes at a time, the last eight overlapping the ones before, up to the first
    // control character; from there one at a time, for the line breaks a type allows.
    for (std::size_t i = 0;; i += 8) {
        const std::size_t at = std::min(i, text.size() - 8);
        const std::uint64_t controls = controlsIn8(text.data() + at);
        if (controls != 0) return splittingByteFrom(text, at + firstFlagged(controls), lineBreaks);
        if (at + 8 == text.size()) return std::string_view::npos;
    }
}

std::string quoted(std::string_view text) {
    std::string shown = "'";
    appendTerminalText(shown, text.substr(0, 40));
    if (text.size() > 40) shown += "...";
    return shown + "'";
}

// The value of a row made of text as it is, or of a full name, put together in `joined`
// only when it has both parts.
std::string_view textValue(const StationFieldSpec& entry, const StationTexts& text,
                           std::string& joined) {
    const std::string_view first = text[entry.codes[0]];
    if (entry.source != StationSource::FullName) return first;
    const std::string_view family = text[entry.codes[1]];
    if (first.empty()) return family;
    if (family.empty()) return first;
    // Grown, never shrunk: from record to record the room is there.
    const std::size_t size = first.size() + 1 + family.size();
    if (joined.size() < size) joined.resize(size);
    char* const at = &joined[0];
    std::memcpy(at, first.data(), first.size());
    at[first.size()] = ' ';
    std::memcpy(at + first.size() + 1, family.data(), family.size());
    return std::string_view(at, size);
}

// "QTH 'a', EMAIL 'b' and WEB 'c' hold control characters", from "QTH 'a'", ...
StationProblem controlProblem(const std::vector<std::string>& shown) {
    std::string reason;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) reason += i + 1 == shown.size() ? " and " : ", ";
        reason += shown[i];
    }
    reason += shown.size() == 1 ? " holds a control character" : " hold control characters";
    return {reason, {}};
}

// LAT and LON, appended to values[0, count) when the record has both and both are good,
// made in `located` (by row); otherwise neither, and a problem when the record has either.
void addLocation(const StationTexts& text, StationView* values, std::size_t& count,
                 char (*located)[kAdifLocationSize], std::vector<StationProblem>& problems) {
    const StationField pair[2] = {std::min(kLatitudeField, kLongitudeField),
                                  std::max(kLatitudeField, kLongitudeField)};
    std::string reasons;
    int halves = 0;
    for (int i = 0; i < 2; ++i) {
        const StationFieldSpec& entry = specOf(pair[i]);
        const std::string_view degrees = text[entry.codes[0]];
        if (degrees.empty()) continue;
        ++halves;
        const bool latitude = entry.source == StationSource::Latitude;
        char(&location)[kAdifLocationSize] = located[static_cast<std::size_t>(pair[i])];
        if (adifLocation(degrees, latitude, location)) continue;
        if (!reasons.empty()) reasons += " and ";
        reasons += std::string(latitude ? "latitude " : "longitude ") + quoted(degrees) +
                   " is not a decimal number from " + (latitude ? "-90 to 90" : "-180 to 180");
    }
    if (halves == 2 && reasons.empty()) {
        for (const StationField field : pair)
            values[count++] = {field, std::string_view(located[static_cast<std::size_t>(field)],
                                                       kAdifLocationSize)};
        return;
    }
    if (halves == 0) return;
    if (reasons.empty())
        reasons = text[specOf(kLatitudeField).codes[0]].empty()
                      ? "the record has a longitude but no latitude"
                      : "the record has a latitude but no longitude";
    problems.push_back(
        {reasons, std::string(adifName(kLatitudeField)) + " and " + adifName(kLongitudeField)});
}

// The values of the record that `text` reads into values[0, count), as StationViews
// makes them, in its room `joined` and `located` (by row).
void makeValues(const StationTexts& text, StationView* values, std::size_t& count,
                std::string* joined, char (*located)[kAdifLocationSize],
                std::vector<StationProblem>& problems) {
    count = 0;
    problems.clear();
    std::vector<std::string> controlled;  // the values left out for their control characters
    bool locationMade = false;
    for (int row = 0; row < kStationFieldCount; ++row) {
        const StationFieldSpec& entry = kStationFields[row];
        if (entry.source == StationSource::Latitude || entry.source == StationSource::Longitude) {
            // Both are made at once, where the first of them stands.
            if (!locationMade) addLocation(text, values, count, located, problems);
            locationMade = true;
            continue;
        }
        const std::string_view value = textValue(entry, text, joined[row]);
        if (value.empty()) continue;
        if (splittingByte(value, entry.lineBreaks) != std::string_view::npos) {
            controlled.push_back(std::string(entry.adifName) + " " + quoted(value));
            continue;
        }
        values[count++] = {static_cast<StationField>(row), value};
    }
    if (!controlled.empty()) problems.push_back(controlProblem(controlled));
}

// " <NAME:" for each station field, copied 16 bytes at a time when it fits.
constexpr std::size_t kOpeningCopy = 16;
struct Openings {
    char text[kStationFieldCount][station_detail::kLongestName + 4] = {};
    std::size_t size[kStationFieldCount] = {};
    constexpr Openings() {
        for (int row = 0; row < kStationFieldCount; ++row) {
            std::size_t at = 0;
            text[row][at++] = ' ';
            text[row][at++] = '<';
            for (const char* c = kStationFields[row].adifName; *c != '\0'; ++c)
                text[row][at++] = *c;
            text[row][at++] = ':';
            size[row] = at;
        }
    }
};
constexpr Openings kOpenings;
static_assert(sizeof kOpenings.text[0] >= kOpeningCopy, "an opening is copied 16 bytes at once");
// An opening, copied whole or as 16 bytes, then up to 20 digits and a '>'.
static_assert(kFieldOpeningMost >= kOpeningCopy + 21 &&
                  kFieldOpeningMost >= sizeof kOpenings.text[0] - 1 + 21,
              "an opening fits its room");

// The decimal digits of `number` at `at` (room for 20); their count.
std::size_t putDigits(char* at, std::size_t number) {
    if (number < 10) {
        at[0] = static_cast<char>('0' + number);
        return 1;
    }
    if (number < 100) {
        putPair(at, static_cast<long>(number));
        return 2;
    }
    return static_cast<std::size_t>(std::to_chars(at, at + 20, number).ptr - at);
}

// Copies `text` to `out`, 8 bytes at a time where it has them.
void copyText(char* out, std::string_view text) {
    const char* const from = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        char word[8];
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            std::memcpy(word, from + i, 8);
            std::memcpy(out + i, word, 8);
        }
        // The last 8, which may overlap those before.
        std::memcpy(word, from + size - 8, 8);
        std::memcpy(out + size - 8, word, 8);
    } else if (size >= 4) {  // the first 4 and the last 4
        char first[4], last[4];
        std::memcpy(first, from, 4);
        std::memcpy(last, from + size - 4, 4);
        std::memcpy(out, first, 4);
        std::memcpy(out + size - 4, last, 4);
    } else if (size > 0) {
        out[0] = from[0];
        out[size / 2] = from[size / 2];
        out[size - 1] = from[size - 1];
    }
}

// As putFieldOpening(), inline.
inline std::size_t openField(char* out, StationField field, std::size_t length) {
    const auto row = static_cast<std::size_t>(field);
    const std::size_t opening = kOpenings.size[row];
    if (opening <= kOpeningCopy)
        std::memcpy(out, kOpenings.text[row], kOpeningCopy);
    else
        std::memcpy(out, kOpenings.text[row], opening);
    std::size_t at = opening + putDigits(out + opening, length);
    out[at++] = '>';
    return at;
}

}  // namespace

std::size_t putFieldOpening(char* out, StationField field, std::size_t length) {
    return openField(out, field, length);
}

std::size_t writeStationFields(const char* bytes, std::size_t size, std::vector<char>& room,
                               std::size_t at, StationSpan (&spans)[kStationFieldCount],
                               std::size_t& count) {
    constexpr std::size_t kRefused = std::string_view::npos;
    const StationTexts text(bytes, size);
    // Each field's opening at its longest, the texts (of codes of their own, so that all of
    // them are at most the record) with a full name's blank, the locations and the last blank.
    static_assert(kCodePlaces.count == kCodeUses + 1, "each station field has codes of its own");
    const std::size_t most = at + kStationFieldCount * (kFieldOpeningMost + 1) + size +
                             kStationFieldCount * kAdifLocationSize + 1;
    if (room.size() < most) room.resize(most);
    char* const out = room.data();

    std::size_t made = 0;
    bool locationMade = false;
    for (int row = 0; row < kStationFieldCount; ++row) {
        const StationFieldSpec& entry = kStationFields[row];
        if (entry.source == StationSource::Latitude || entry.source == StationSource::Longitude) {
            // Both where the first of them stands, or neither.
            if (locationMade) continue;
            locationMade = true;
            const StationField pair[2] = {std::min(kLatitudeField, kLongitudeField),
                                          std::max(kLatitudeField, kLongitudeField)};
            const std::string_view first = text[specOf(pair[0]).codes[0]],
                                   second = text[specOf(pair[1]).codes[0]];
            if (first.empty() && second.empty()) continue;
            if (first.empty() || second.empty()) return kRefused;
            for (const StationField field : pair) {
                const std::size_t tag = at + 1;
                at += openField(out + at, field, kAdifLocationSize);
                const bool latitude = specOf(field).source == StationSource::Latitude;
                if (!putAdifLocation(field == pair[0] ? first : second, latitude, out + at))
                    return kRefused;
                spans[made++] = {field, tag, at, at + kAdifLocationSize};
                at += kAdifLocationSize;
            }
            continue;
        }
        // A text as it is, or a full name of either part or both, a blank between.
        const std::string_view first = text[entry.codes[0]];
        const std::string_view family =
            entry.source == StationSource::FullName ? text[entry.codes[1]] : std::string_view();
        const std::size_t length =
            first.size() + family.size() + (!first.empty() && !family.empty() ? 1 : 0);
        if (length == 0) continue;
        const auto field = static_cast<StationField>(row);
        const std::size_t tag = at + 1;
        at += openField(out + at, field, length);
        const std::size_t data = at;
        copyText(out + at, first);
        at += first.size();
        if (!family.empty()) {
            if (!first.empty()) out[at++] = ' ';
            copyText(out + at, family);
            at += family.size();
        }
        // Most records hold no control character at all, which their reading tells.
        if (text.controls() && splittingByte(std::string_view(out + data, length),
                                             entry.lineBreaks) != std::string_view::npos)
            return kRefused;
        spans[made++] = {field, tag, data, at};
    }
    out[at++] = ' ';
    count = made;
    return at;
}

void StationViews::make(const Record& record, std::vector<StationProblem>& problems) {
    makeValues(StationTexts(record), values_, count_, joined_, located_, problems);
}

void StationViews::make(const char* bytes, std::size_t size,
                        std::vector<StationProblem>& problems) {
    makeValues(StationTexts(bytes, size), values_, count_, joined_, located_, problems);
}

void stationValues(const Record& record, std::vector<StationValue>& values,
                   std::vector<StationProblem>& problems) {
    StationViews views;
    views.make(record, problems);
    values.clear();
    for (const StationView& view : views) values.push_back({view.field, std::string(view.value)});
}

std::string describeProblems(const std::vector<StationProblem>& problems, const char* verb) {
    std::string text;
    for (const StationProblem& problem : problems) {
        if (!text.empty()) text += "; ";
        text += problem.reason + "; ";
        if (!problem.fields.empty()) text += problem.fields + " ";
        text += verb;
    }
    return text;
}

std::string stationFieldSource(StationField field) {
    const StationFieldSpec& entry = specOf(field);
    auto named = [](int code) {
        std::string name = fieldName(code);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const char hex[] = "0123456789ABCDEF";
        return name + " (0x" + hex[(code >> 4) & 0xF] + hex[code & 0xF] + ")";
    };
    std::string text = named(entry.codes[0]);
    switch (entry.source) {
        case StationSource::Text:
            break;
        case StationSource::FullName:
            text +=
                ", a blank, " + named(entry.codes[1]) + "; either alone when the other is empty";
            break;
        case StationSource::Latitude:
        case StationSource::Longitude: {
            const bool latitude = entry.source == StationSource::Latitude;
            text += std::string(", decimal degrees as ADIF's location XDDD MM.MMM, ") +
                    (latitude ? "N or S" : "E or W") + "; written with " +
                    adifName(latitude ? kLongitudeField : kLatitudeField) + " or not at all";
            break;
        }
    }
    if (entry.lineBreaks) text += "; may hold CR and LF";
    return text;
}

std::string stationFieldList() {
    std::string list;
    for (int row = 0; row < kStationFieldCount; ++row) {
        if (row > 0) list += row + 1 == kStationFieldCount ? " and " : ", ";
        list += kStationFields[row].adifName;
    }
    return list;
}

}  // namespace callbookhost
