#include "walk.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "words.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace adif::detail {
namespace {

// What ends each part of a tag "<NAME:LENGTH:TYPE>", a bit each.
enum : unsigned char { kEndsName = 1, kEndsLength = 2, kEndsType = 4 };

struct TagBytes {
    unsigned char ends[256] = {};
    constexpr TagBytes() {
        mark(":><\t\r\n ", kEndsName);
        mark(":><\r\n", kEndsLength);
        mark("><\r\n", kEndsType);
    }
    constexpr void mark(const char* bytes, unsigned char part) {
        for (; *bytes != '\0'; ++bytes) ends[static_cast<unsigned char>(*bytes)] |= part;
    }
    bool end(char c, unsigned char part) const {
        return (ends[static_cast<unsigned char>(c)] & part) != 0;
    }
};
constexpr TagBytes kTagBytes;
static_assert(kTagBytes.ends[static_cast<unsigned char>(':')] == (kEndsName | kEndsLength));
static_assert(kTagBytes.ends[static_cast<unsigned char>(' ')] == kEndsName);

// Bytes of a log as a message shows them: printable ASCII as it is, a backslash doubled,
// any other byte as \xNN.
void appendShown(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
}

// The wording of every way a tag can be malformed, in one place.
enum class Problem { TagPastEnd, TagTooLong, NoGreater, NotANumber, DataPastEnd };

std::string wording(Problem problem, std::string_view name, std::string_view length) {
    std::string out;
    auto add = [&out](std::string_view text) { out += text; };
    auto addName = [&out, name] { appendShown(out, name.substr(0, 40)); };
    switch (problem) {
        case Problem::TagPastEnd:
        case Problem::TagTooLong:
        case Problem::NoGreater:
            add("the tag <");
            addName();
            add(name.size() > 40 ? "...:" : ":");
            add(problem == Problem::TagPastEnd  ? " runs past the end of the file"
                : problem == Problem::NoGreater ? " has no '>'"
                                                : " is longer than 1024 bytes");
            break;
        case Problem::NotANumber:
            add("the LENGTH of ");
            addName();
            add(" is not a number: '");
            appendShown(out, length.substr(0, 20));
            add(length.size() > 20 ? "...'" : "'");
            break;
        case Problem::DataPastEnd:
            add("the data of ");
            addName();
            add(" (");
            add(length);
            add(" bytes) runs past the end of the file");
            break;
    }
    return out;
}
static_assert(kTagLimit == 1024, "the wording says 1024");

std::string tooManyFields() {
    return "a record of more than 262144 fields is not read";
}
static_assert(kMaxFields == 262144, "the wording says 262144");

std::string tooLarge() {
    return "a record of more than 16 MiB (or as much text with no record in it) is not read";
}
static_assert(kMaxUnit == std::size_t{16} << 20, "the wording says 16 MiB");

// A tag at bytes[lt] as read: text, a tag with no length, a field, malformed, or one
// that needs more bytes than are there.
struct Tag {
    enum class Is { Text, NoLength, Field, Malformed, NeedMore } is = Is::Text;
    std::size_t nameLength = 0, typeLength = 0, data = 0, length = 0;
    Problem problem = Problem::NotANumber;
    std::size_t lengthStart = 0, lengthDigits = 0;
};

// The names looked for first, shorter than this; the bytes past a '<' that takes at most.
constexpr std::size_t kShortName = 32;
constexpr std::size_t kShortTag = kShortName + 5;

// Where the name of a tag at bytes[lt] ends within its first kShortName bytes: at the first
// byte that ends a name; kShortName when none does there.
std::size_t shortNameLength(const char* bytes, std::size_t lt) {
    const char* name = bytes + lt + 1;
    std::size_t n = 0;
    while (n < kShortName && !kTagBytes.end(name[n], kEndsName)) ++n;
    return n;
}

std::size_t bucketOf(std::uint64_t first) {
    return static_cast<std::size_t>(((first & 0xFFFFFFFFu) * 0x9E3779B97F4A7C15ull) >> 60);
}
static_assert(NameCache::kBuckets == 16, "the bucket is the hash's top 4 bits");

// Whether `name` is the one whose 16 bytes (with its ':') are `first` and `second`; a way
// not used, whose mask is 0, is any, and has length 0.
bool isName(const NameCache::Name& name, std::uint64_t first, std::uint64_t second) {
    return (((first ^ name.bytes[0]) & name.mask[0]) | ((second ^ name.bytes[1]) & name.mask[1])) ==
           0;
}

// The length of the name whose 16 bytes (with its ':') are `first` and `second`, when it is
// in the cache, and its way (bucket * kWays + way) in `found`; 0 when it is not.
std::size_t cachedName(std::uint64_t first, std::uint64_t second, const NameCache& names,
                       std::size_t& found) {
    const std::size_t bucket = bucketOf(first);
    for (std::size_t way = 0; way < NameCache::kWays; ++way) {
        const NameCache::Name& name = names.names[bucket][way];
        if (isName(name, first, second)) {
            found = bucket * NameCache::kWays + way;
            return name.length;  // 0 for a way not used
        }
    }
    return 0;
}

// The same for the name at bytes[lt + 1].
std::size_t cachedName(const char* bytes, std::size_t lt, const NameCache& names) {
    std::size_t found = 0;
    return cachedName(load64(bytes + lt + 1), load64(bytes + lt + 9), names, found);
}

// 16 bytes whose first `count` are 0xFF, as two words whatever the byte order.
void maskOf(std::size_t count, std::uint64_t (&mask)[2]) {
    static constexpr char kOnes[32] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                                       '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                                       '\xFF', '\xFF', '\xFF', '\xFF'};
    mask[0] = load64(kOnes + 16 - count);
    mask[1] = load64(kOnes + 24 - count);
}

// Keeps the name of `length` bytes at bytes[lt + 1], followed by ':', in the first way of
// its bucket, moving the others down.
void cacheName(const char* bytes, std::size_t lt, std::size_t length, NameCache& names) {
    if (length + 1 > 16) return;
    const std::uint64_t first = load64(bytes + lt + 1), second = load64(bytes + lt + 9);
    NameCache::Name* ways = names.names[bucketOf(first)];
    for (std::size_t way = NameCache::kWays - 1; way > 0; --way) ways[way] = ways[way - 1];
    // The mask as bytes, so that it covers the name whatever the byte order.
    maskOf(length + 1, ways[0].mask);
    ways[0].bytes[0] = first & ways[0].mask[0];
    ways[0].bytes[1] = second & ways[0].mask[1];
    ways[0].length = length;
}

// The usual tag, "<NAME:D>" or "<NAME:DD>" with a short name, well inside the bytes there
// are; false for anything else, which readTag() then reads as a whole.
bool readShortTag(const char* bytes, std::size_t lt, std::size_t size, Tag& tag, NameCache& names) {
    if (lt + kShortTag > size) return false;
    std::size_t n = cachedName(bytes, lt, names);
    if (n == 0) {
        n = shortNameLength(bytes, lt);
        if (n == 0 || n == kShortName || bytes[lt + 1 + n] != ':') return false;
        cacheName(bytes, lt, n, names);
    }
    const std::size_t i = lt + 1 + n;
    const unsigned first = static_cast<unsigned char>(bytes[i + 1]) - '0';
    const unsigned second = static_cast<unsigned char>(bytes[i + 2]) - '0';
    if (first > 9) return false;
    std::size_t gt;
    if (bytes[i + 2] == '>') {
        tag.length = first;
        gt = i + 2;
    } else if (second <= 9 && bytes[i + 3] == '>') {
        tag.length = first * 10 + second;
        gt = i + 3;
    } else {
        return false;
    }
    tag.is = Tag::Is::Field;
    tag.nameLength = i - lt - 1;
    tag.typeLength = 0;
    tag.data = gt + 1;
    return true;
}

void readTag(const char* bytes, std::size_t lt, std::size_t size, bool atEnd, Tag& tag,
             NameCache& names) {
    if (readShortTag(bytes, lt, size, tag, names)) return;
    const bool windowed = lt + kTagLimit < size;
    const std::size_t limit = windowed ? lt + kTagLimit : size;
    // Cut short by the end of the bytes there are: more are needed, unless there are none.
    const Tag::Is cut = atEnd || windowed ? Tag::Is::Malformed : Tag::Is::NeedMore;
    std::size_t i = lt + 1;
    while (i < limit && !kTagBytes.end(bytes[i], kEndsName)) ++i;
    tag.nameLength = i - lt - 1;
    if (i == limit) {
        // A name that never ends is text at the end of the log; past the limit it is a
        // tag too long to read.
        tag.is = windowed ? Tag::Is::Malformed : atEnd ? Tag::Is::Text : Tag::Is::NeedMore;
        tag.problem = Problem::TagTooLong;
        return;
    }
    if (i == lt + 1 || (bytes[i] != ':' && bytes[i] != '>')) {
        tag.is = Tag::Is::Text;  // a '<' that opens no tag
        return;
    }
    if (bytes[i] == '>') {
        tag.is = Tag::Is::NoLength;
        tag.data = i + 1;
        return;
    }
    tag.lengthStart = i + 1;
    std::size_t j = tag.lengthStart, length = 0, significant = 0;
    bool digits = true;
    for (; j < limit && !kTagBytes.end(bytes[j], kEndsLength); ++j) {
        const unsigned digit = static_cast<unsigned char>(bytes[j]) - '0';
        digits = digits && digit <= 9;
        if (significant > 0 || digit != 0) ++significant;
        length = length * 10 + digit;
    }
    std::size_t gt = j;
    tag.typeLength = 0;
    if (j < limit && bytes[j] == ':') {
        gt = j + 1;
        while (gt < limit && !kTagBytes.end(bytes[gt], kEndsType)) ++gt;
        tag.typeLength = gt - j - 1;
    }
    tag.lengthDigits = j - tag.lengthStart;
    tag.is = Tag::Is::Malformed;
    if (gt >= limit) {
        tag.is = cut;
        tag.problem = windowed ? Problem::TagTooLong : Problem::TagPastEnd;
    } else if (bytes[gt] != '>') {
        tag.problem = Problem::NoGreater;
    } else if (!digits || tag.lengthDigits == 0) {
        tag.problem = Problem::NotANumber;
    } else if (significant > kLengthDigits) {
        tag.problem = Problem::DataPastEnd;
    } else {
        tag.is = Tag::Is::Field;
        tag.length = length;
        tag.data = gt + 1;
    }
}

// The next '<' at or after `pos`, or `size`: most often the very next byte, or the one
// after a blank.
std::size_t nextTag(const char* bytes, std::size_t pos, std::size_t size) {
    if (pos < size && bytes[pos] == '<') return pos;
    if (pos + 1 < size && bytes[pos + 1] == '<') return pos + 1;
    if (pos >= size) return size;
    const void* hit = std::memchr(bytes + pos, '<', size - pos);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes) : size;
}

// Whether the 5 bytes at `tag` are "<EOR>" in any case (a byte with the case bit set is
// the lower-case letter only when it is that letter in either case).
bool isEor(const char* tag) {
    return tag[0] == '<' && (tag[1] | 0x20) == 'e' && (tag[2] | 0x20) == 'o' &&
           (tag[3] | 0x20) == 'r' && tag[4] == '>';
}

bool isMarker(const char* name, std::size_t length, char second, char third) {
    return length == 3 && (name[0] | 0x20) == 'e' && (name[1] | 0x20) == second &&
           (name[2] | 0x20) == third;
}

// A usual tag as read: its name's length (0 for a tag that is not usual), LENGTH, its type
// indicator's length, and where its data starts.
struct UsualTag {
    std::uint32_t nameLength = 0, dataLength = 0;
    std::uint16_t typeLength = 0;
    std::size_t data = 0;
};

// The longest name of a usual tag not in the name cache: with a LENGTH of three digits and a
// type, its tag ends within the bytes a walk may read past a '<' well inside a unit.
constexpr std::size_t kLongestUsualName = 29;
static_assert(1 + kLongestUsualName + 1 + 3 + 2 + 1 <= kShortTag,
              "'<', the name, ':', LENGTH, the type and '>'");

// Reads the rest of a usual tag whose name of `n` bytes at bytes[lt + 1] is followed by
// ':': a LENGTH of one to three digits, then '>' or a type indicator of one byte (that no
// line break, '<' or '>' ends) and '>'. False for any other.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool
readUsualLength(const char* bytes, std::size_t lt, std::size_t n, UsualTag& tag) {
    const char* digits = bytes + lt + 2 + n;
    unsigned length = static_cast<unsigned char>(digits[0]) - unsigned{'0'};
    if (length > 9) return false;
    std::size_t count = 1;
    for (; count < 3; ++count) {
        const unsigned digit = static_cast<unsigned char>(digits[count]) - unsigned{'0'};
        if (digit > 9) break;
        length = length * 10 + digit;
    }
    std::uint16_t typeLength = 0;
    if (digits[count] == ':' && !kTagBytes.end(digits[count + 1], kEndsType) &&
        digits[count + 2] == '>') {
        typeLength = 1;
        count += 2;
    } else if (digits[count] != '>') {
        return false;
    }
    tag.nameLength = static_cast<std::uint32_t>(n);
    tag.dataLength = length;
    tag.typeLength = typeLength;
    tag.data = lt + n + 3 + count;
    return true;
}

// The field the usual tag at bytes[lt] makes at offset 0.
Field shapeOf(const UsualTag& tag, std::size_t lt) {
    Field shape;
    shape.data = static_cast<std::uint32_t>(tag.data - lt);
    shape.dataLength = tag.dataLength;
    shape.nameLength = static_cast<std::uint16_t>(tag.nameLength);
    shape.typeLength = tag.typeLength;
    return shape;
}

// readUsualTag() for a name the cache does not hold: of 16 bytes or more (up to
// kLongestUsualName), or one not met yet, which is not usual. A tag of up to 32 bytes
// becomes the long tag found `last` at its place.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
UsualTag
readLongTag(const char* bytes, std::size_t lt, std::uint64_t first, std::uint64_t second,
            NameCache::LastTag& last) {
    UsualTag tag;
    const std::uint64_t third = load64(bytes + lt + 17), fourth = load64(bytes + lt + 25);
    const Field& kept = last.longShape;
    if (kept.nameLength != 0 && first == last.longBytes[0] && second == last.longBytes[1] &&
        (((third ^ last.longBytes[2]) & last.longMask[0]) |
         ((fourth ^ last.longBytes[3]) & last.longMask[1])) == 0) {
        tag.nameLength = kept.nameLength;
        tag.dataLength = kept.dataLength;
        tag.typeLength = kept.typeLength;
        tag.data = lt + kept.data;
        return tag;
    }
    last.longShape.nameLength = 0;
    const char* name = bytes + lt + 1;
    std::size_t n = 0;
    while (n <= kLongestUsualName && !kTagBytes.end(name[n], kEndsName)) ++n;
    if (n < 16 || n > kLongestUsualName || name[n] != ':' || !readUsualLength(bytes, lt, n, tag))
        return UsualTag{};
    const std::size_t tagBytes = tag.data - lt - 1;  // past the '<'
    if (tagBytes <= 32) {
        maskOf(tagBytes - 16, last.longMask);
        last.longBytes[0] = first;
        last.longBytes[1] = second;
        last.longBytes[2] = third & last.longMask[0];
        last.longBytes[3] = fourth & last.longMask[1];
        last.longShape = shapeOf(tag, lt);
    }
    return tag;
}

// Reads the usual tag at bytes[lt], "<NAME:LENGTH>" with a LENGTH of one to three digits
// and a name in the cache or of 16 bytes or more, or the same with a type indicator of one
// byte ("<QSO_DATE:8:D>"), whose 16 bytes past the '<' are `first` and `second` (a tag
// that is not "<EOR>"); any other tag is not. It becomes the tag found `last` at its place
// when it fits in 16 bytes.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
UsualTag
readUsualTag(const char* bytes, std::size_t lt, std::uint64_t first, std::uint64_t second,
             const NameCache& names, NameCache::LastTag& last) {
    UsualTag tag;
    std::size_t n = last.shape.nameLength;
    if (n == 0 || (((first ^ last.bytes[0]) & last.nameMask[0]) |
                   ((second ^ last.bytes[1]) & last.nameMask[1])) != 0) {
        // Another name than the last at this place (whose LENGTH alone may differ).
        last.shape.nameLength = 0;
        std::size_t found = 0;
        n = cachedName(first, second, names, found);
        if (n == 0) return readLongTag(bytes, lt, first, second, last);
        if (n == 3) return tag;  // perhaps <EOR:n> or <EOH:n>
    }
    last.shape.nameLength = 0;
    if (!readUsualLength(bytes, lt, n, tag)) return tag;
    const std::size_t tagBytes = tag.data - lt - 1;  // past the '<'
    if (tagBytes <= 16) {
        maskOf(tagBytes, last.mask);
        maskOf(n + 1, last.nameMask);
        last.bytes[0] = first & last.mask[0];
        last.bytes[1] = second & last.mask[1];
        last.shape = shapeOf(tag, lt);
    }
    return tag;
}

// Whether the 16 bytes at `name` (just past a '<') begin with those of `last`.
#if defined(__SSE2__)
bool isLastTag(const NameCache::LastTag& last, const char* name) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
    const __m128i kept =
        _mm_and_si128(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(last.mask)));
    const __m128i same =
        _mm_cmpeq_epi8(kept, _mm_load_si128(reinterpret_cast<const __m128i*>(last.bytes)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}
#else
bool isLastTag(const NameCache::LastTag& last, const char* name) {
    return (((load64(name) ^ last.bytes[0]) & last.mask[0]) |
            ((load64(name + 8) ^ last.bytes[1]) & last.mask[1])) == 0;
}
#endif

// Puts at `out`, in a list's room, the field that `shape` (a field at offset 0) makes at
// `lt`: a field is four integers, made by the bytes stored.
static_assert(sizeof(Field) == 16 && offsetof(Field, tag) == 0 && offsetof(Field, data) == 4,
              "a field is four 32-bit words, its '<' and data first");
#if defined(__SSE2__)
void putShaped(Field* out, const Field& shape, std::size_t lt) {
    const auto at = static_cast<int>(lt);
    const __m128i moved = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&shape)),
                                        _mm_set_epi32(0, 0, at, at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), moved);
}
#else
void putShaped(Field* out, const Field& shape, std::size_t lt) {
    Field field = shape;
    field.tag = static_cast<std::uint32_t>(lt);
    field.data += static_cast<std::uint32_t>(lt);
    FieldList::put(out, field);
}
#endif

// Fields a usual walk is given room for at once.
constexpr std::size_t kUsualRoom = 64;

// The fields from `pos` on that are the usual kind, "<NAME:LENGTH>" with a LENGTH of one to
// three digits, a name in the cache or of 16 bytes or more (up to kLongestUsualName), and a
// type indicator of one byte or none, each right where the last ends or one or two bytes
// after (a blank, a line break, CR LF), well inside the bytes there are and the unit's
// limits, appended to `fields`; where the first that is not stands, and in
// `eor` where that one starts when it is "<EOR>" (npos when not). Most fields of a log are
// read here, many with one compare: a tag of the same bytes as the one found last at its
// place in a unit is read as that one was. A field is taken here only where the next tag
// could be too, an <EOR> within a unit's bytes: one that ends later is read the long way,
// so that one bound is checked a field.
std::size_t walkUsualFields(const char* bytes, std::size_t pos, std::size_t size,
                            std::size_t firstField, FieldList& fields, NameCache& names,
                            std::size_t& eor) {
    eor = std::string::npos;
    if (size < 2 + kShortTag) return pos;
    // The last byte a usual field may start at (two before its '<'), and so where its data
    // may end: in the bytes there are, and where an <EOR> two bytes after it (at bound + 2
    // at most, ending at bound + 7) ends in a unit.
    const std::size_t bound = std::min(size - 2 - kShortTag, kMaxUnit - 7);
    if (pos > bound) return pos;
    std::size_t place = fields.size() - firstField;
    Field made;  // a field read the long way, as a shape
    for (;;) {
        Field* out = fields.room(kUsualRoom);
        Field* const stop =
            out + std::min(static_cast<std::size_t>(fields.roomEnd() - out), kMaxFields - place);
        if (out == stop) return pos;  // as many fields as a unit may have
        while (out != stop) {
            std::size_t lt = pos;
            if (bytes[lt] != '<' && bytes[++lt] != '<' && bytes[++lt] != '<') break;
            NameCache::LastTag& last = names.lastTags[place & (NameCache::kPlaces - 1)];
            const Field* shape = &last.shape;
            if (shape->nameLength == 0 || !isLastTag(last, bytes + lt + 1)) {
                if (isEor(bytes + lt)) {
                    eor = lt;
                    break;
                }
                const UsualTag tag = readUsualTag(bytes, lt, load64(bytes + lt + 1),
                                                  load64(bytes + lt + 9), names, last);
                if (tag.nameLength == 0) break;
                made = shapeOf(tag, lt);
                shape = &made;
            }
            const std::size_t end = lt + shape->data + shape->dataLength;
            if (end > bound) break;
            putShaped(out++, *shape, lt);
            ++place;
            pos = end;
        }
        fields.keepTo(out);
        if (out != stop) return pos;
    }
}

}  // namespace

namespace {

// One walk through a unit: its state, and a function for each kind of tag met.
class UnitWalk {
  public:
    UnitWalk(const char* bytes, std::size_t size, bool atEnd, bool headerDecided, FieldList& fields,
             Walk& walk, NameCache& names)
        : bytes_(bytes),
          size_(size),
          atEnd_(atEnd),
          headerDecided_(headerDecided),
          fields_(fields),
          firstField_(fields.size()),
          walk_(walk),
          names_(names) {
        walk_.eor = std::string::npos;
        walk_.error.clear();
    }

    void run() {
        while (step()) {
        }
    }

  private:
    // Goes on to the next tag that is not the usual field; false once the walk has its
    // result.
    bool step() {
        std::size_t eor = std::string::npos;
        pos_ = walkUsualFields(bytes_, pos_, size_, firstField_, fields_, names_, eor);
        if (eor != std::string::npos) {  // as the usual end below
            walk_.eor = eor;
            return finish(Unit::Kind::Record, eor + 5);
        }
        const std::size_t lt = nextTag(bytes_, pos_, size_);
        if (lt > kMaxUnit || (lt == size_ && size_ > kMaxUnit)) return refuse(pos_, tooLarge());
        // The usual end of a record, "<EOR>" in any case, with one compare.
        if (lt + 5 <= size_ && lt + 5 <= kMaxUnit && isEor(bytes_ + lt)) {
            walk_.eor = lt;
            return finish(Unit::Kind::Record, lt + 5);
        }
        if (lt == size_) return atTheEnd();
        readTag(bytes_, lt, size_, atEnd_, tag_, names_);
        switch (tag_.is) {
            case Tag::Is::Text:
                pos_ = lt + 1;
                return true;
            case Tag::Is::NeedMore:
                return needMore(lt + kTagLimit + 1, lt);
            case Tag::Is::Malformed:
                return malformed(lt);
            case Tag::Is::NoLength:
                return noLength(lt);
            case Tag::Is::Field:
                break;
        }
        return field(lt);
    }

    // No '<' is left in the bytes there are.
    bool atTheEnd() {
        if (!atEnd_) return needMore(size_ + 1, pos_);
        if (size_ == 0) {
            walk_.status = Walk::Status::End;
            return false;
        }
        return finish(fields_.size() > firstField_ ? Unit::Kind::Record : Unit::Kind::Trailer,
                      size_);
    }

    // Before the header is decided a malformed tag may be the header's free text: the
    // first is kept, an error only if no <EOH> follows before the first <EOR>.
    bool malformed(std::size_t lt) {
        std::string message =
            wording(tag_.problem, std::string_view(bytes_ + lt + 1, tag_.nameLength),
                    std::string_view(bytes_ + tag_.lengthStart, tag_.lengthDigits));
        if (headerDecided_) return refuse(lt, std::move(message));
        if (malformedAt_ == std::string::npos) {
            malformedAt_ = lt;
            walk_.error = std::move(message);
        }
        pos_ = lt + 1;
        return true;
    }

    bool endsHeader(std::size_t lt) const {
        return !headerDecided_ && isMarker(bytes_ + lt + 1, tag_.nameLength, 'o', 'h');
    }
    bool endsRecord(std::size_t lt) const {
        return isMarker(bytes_ + lt + 1, tag_.nameLength, 'o', 'r');
    }

    // A tag with no length ends the header or the record, or is text (such as <EOF>).
    bool noLength(std::size_t lt) {
        if (tag_.data > kMaxUnit) return refuse(lt, tooLarge());
        if (endsHeader(lt)) return finish(Unit::Kind::Header, tag_.data);
        if (endsRecord(lt)) {
            walk_.eor = lt;
            return finish(Unit::Kind::Record, tag_.data);
        }
        pos_ = tag_.data;
        return true;
    }

    bool field(std::size_t lt) {
        if (tag_.data > kMaxUnit) return refuse(lt, tooLarge());
        if (tag_.length > size_ - tag_.data) {
            // Past the end of a log whose rest is all there, or more than a unit may be.
            if (!atEnd_ || size_ > kMaxUnit) return needMore(tag_.data + tag_.length, lt);
            return refuse(lt, wording(Problem::DataPastEnd,
                                      std::string_view(bytes_ + lt + 1, tag_.nameLength),
                                      std::to_string(tag_.length)));
        }
        if (tag_.length > kMaxUnit - tag_.data) return refuse(lt, tooLarge());
        if (endsHeader(lt)) return finish(Unit::Kind::Header, tag_.data + tag_.length);
        if (endsRecord(lt)) {
            walk_.eor = lt;
            return finish(Unit::Kind::Record, tag_.data + tag_.length);
        }
        if (fields_.size() - firstField_ >= kMaxFields) return refuse(lt, tooManyFields());
        Field field;
        field.tag = static_cast<std::uint32_t>(lt);
        field.data = static_cast<std::uint32_t>(tag_.data);
        field.dataLength = static_cast<std::uint32_t>(tag_.length);
        field.nameLength = static_cast<std::uint16_t>(tag_.nameLength);
        field.typeLength = static_cast<std::uint16_t>(tag_.typeLength);
        fields_.push_back(field);
        pos_ = tag_.data + tag_.length;
        return true;
    }

    bool refuse(std::size_t at, std::string message) {
        walk_.status = Walk::Status::Error;
        walk_.errorAt = at;
        walk_.error = std::move(message);
        return false;
    }

    // A unit is refused once it is known to run past kMaxUnit bytes, where its bytes say
    // so: every reader decides alike, whatever it has read.
    bool needMore(std::size_t need, std::size_t at) {
        if (need > kMaxUnit && size_ > kMaxUnit) return refuse(at, tooLarge());
        walk_.status = Walk::Status::NeedMore;
        walk_.errorAt = at;
        walk_.need = need > kMaxUnit ? kMaxUnit + 1 : need;
        return false;
    }

    bool finish(Unit::Kind kind, std::size_t end) {
        if (kind != Unit::Kind::Header && malformedAt_ != std::string::npos) {
            walk_.status = Walk::Status::Error;  // its wording is set already
            walk_.errorAt = malformedAt_;
            return false;
        }
        // The data of an <EOR:n> or <EOH:n> may end in a carriage return: whether it ends a
        // line is told by the byte after it, which a unit is not ended without.
        if (end == size_ && !atEnd_ && end > 0 && bytes_[end - 1] == '\r')
            return needMore(end + 1, end - 1);
        walk_.status = Walk::Status::Unit;
        walk_.kind = kind;
        walk_.end = end;
        return false;
    }

    const char* const bytes_;
    const std::size_t size_;
    const bool atEnd_, headerDecided_;
    FieldList& fields_;
    const std::size_t firstField_;
    Walk& walk_;
    NameCache& names_;
    std::size_t pos_ = 0;
    std::size_t malformedAt_ = std::string::npos;
    Tag tag_;
};

}  // namespace

bool isTooLarge(const Walk& walk) {
    return walk.status == Walk::Status::Error && walk.error == tooLarge();
}

void walkUnit(const char* bytes, std::size_t size, bool atEnd, bool headerDecided,
              FieldList& fields, Walk& walk, NameCache& names) {
    UnitWalk(bytes, size, atEnd, headerDecided, fields, walk, names).run();
}

}  // namespace adif::detail
