#include "adif/fill.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "words.hpp"

namespace adif {
namespace {

using detail::load32;
using detail::load64;

constexpr int kNone = -1;
// The bytes a name compared as two words takes.
constexpr std::size_t kWideName = 16;
// The fields of a record whose names are in the set that are kept while it is planned.
constexpr std::size_t kKeptMatches = 64;
constexpr std::string_view kGreater = ">", kBlank = " ";
static_assert(FieldSet::kMaxNames <= 16, "a slot is a bit of a 16-bit mask");

// A value as its head and its text give it.
struct Value {
    const char* tag;     // its tagged text "<NAME:LENGTH>DATA", followed by a blank
    std::size_t tagged;  // that text's length
    std::size_t data;    // where its data starts in it
    int slot;
    std::string_view value() const { return {tag + data, tagged - data}; }
};

// valueAt() for a value whose head holds all ones for where its data starts or its length:
// both are read from its tag.
#if defined(__GNUC__)
__attribute__((noinline))  // kept out of the usual value's path
#endif
void
readLongValue(Value& value) {
    if (value.data == FillValues::kLongData) {
        std::size_t at = 0;
        while (value.tag[at] != '>') ++at;
        value.data = at + 1;
    }
    if (value.tagged == FillValues::kLongTagged) {
        // LENGTH: the digits just before the '>' that ends the tag.
        std::size_t first = value.data - 1;
        while (value.tag[first - 1] >= '0' && value.tag[first - 1] <= '9') --first;
        std::size_t length = 0;
        for (std::size_t at = first; at < value.data - 1; ++at)
            length = length * 10 + static_cast<std::size_t>(value.tag[at] - '0');
        value.tagged = value.data + length;
    }
}

constexpr unsigned kLengthShift = FillValues::kSlotBits + FillValues::kDataBits;
constexpr std::uint32_t kSlotMask = (1u << FillValues::kSlotBits) - 1;

// The value whose head is at `head` and whose tagged text starts at `tag`; the next value's
// text starts at tag + tagged + 1.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline Value
valueAt(const char* head, const char* tag) {
    const std::uint32_t word = load32(head);
    Value value{tag, word >> kLengthShift, (word >> FillValues::kSlotBits) & FillValues::kLongData,
                static_cast<int>(word & kSlotMask)};
    if (value.data == FillValues::kLongData || value.tagged == FillValues::kLongTagged)
        readLongValue(value);
    return value;
}

// The length of the tagged text at `tag` whose head is `word`.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::size_t
taggedLength(std::uint32_t word, const char* tag) {
    const std::size_t length = word >> kLengthShift;
    if (length != FillValues::kLongTagged) return length;
    Value value{tag, length, (word >> FillValues::kSlotBits) & FillValues::kLongData, 0};
    readLongValue(value);
    return value.tagged;
}

bool blanksOnly(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// `number` in decimal, written into `digits`.
std::string_view decimal(char (&digits)[24], std::size_t number) {
    return {digits,
            static_cast<std::size_t>(std::to_chars(digits, digits + 24, number).ptr - digits)};
}

// What filling a record changes: the fields rewritten where they stand and those added.
struct Plan {
    // The record's fields whose names are in the set, the first kKeptMatches of them; past
    // those, every field is looked up again.
    struct Match {
        std::uint32_t index;
        int slot;
    };
    Match matches[kKeptMatches];
    std::size_t matchCount = 0;
    bool allMatched = true;
    unsigned rewritten = 0;  // the slots rewritten, a bit each: rewrite[slot] is set for these
    Value rewrite[FieldSet::kMaxNames];
    // The values added, a bit each by their place among the values, and as runs of the
    // values' text: each from the '<' of a value added to the blank after the last of those
    // that follow it one after another.
    std::uint32_t added = 0;
    struct Run {
        const char *begin, *end;
    };
    Run runs[FieldSet::kMaxNames];
    std::size_t runCount = 0;
    std::size_t addedCount = 0;
    std::size_t rewrites = 0;

    // Adds value `v`, of `length` bytes at `tag`.
    void add(std::size_t v, const char* tag, std::size_t length) {
        added |= 1u << v;
        ++addedCount;
        if (runCount == 0 || runs[runCount - 1].end != tag) runs[runCount++].begin = tag;
        runs[runCount - 1].end = tag + length + 1;
    }
};
static_assert(FieldSet::kMaxNames <= 32, "a value is a bit of a 32-bit mask");

// Calls `each(index, slot)` for each field of the record whose name is in the set.
template <typename Each>
void forEachMatch(const Unit& record, const FieldSet& names, const Plan& plan, Each each) {
    if (plan.allMatched) {
        for (std::size_t m = 0; m < plan.matchCount; ++m)
            each(plan.matches[m].index, plan.matches[m].slot);
        return;
    }
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const int slot = names.find(record.name(record.fields[i]));
        if (slot != kNone) each(i, slot);
    }
}

// Which fields change: a slot the record lacks is added, one it has empty (or any, with
// `overwrite`) is rewritten where its data differs from the value. `whole` when `count` is
// every value of `values`, whose text may then be added as it stands.
void makePlan(const Unit& record, const FieldSet& names, const FillValues& values,
              std::size_t count, bool whole, bool overwrite, Plan& plan) {
    const Field* const fields = record.fields.first;
    const std::size_t fieldCount = record.fields.size();
    const char* const bytes = record.bytes.data();
    const std::size_t size = record.bytes.size();
    // The slots the record has, has more than once and has data in, a bit each; where the
    // last of each is.
    unsigned present = 0, repeated = 0, withData = 0;
    std::size_t where[FieldSet::kMaxNames];
    const FieldSet::FirstBytes firsts = names.firstBytes();
    std::size_t matchCount = 0;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const Field& field = fields[i];
        // Most fields are none of the set's, which their first byte tells.
        if (!firsts.mayStartWith(bytes[field.tag + 1])) continue;
        const int slot = names.find(bytes + field.tag + 1, field.nameLength, size - field.tag - 1);
        if (slot == kNone) continue;
        if (matchCount < kKeptMatches)
            plan.matches[matchCount++] = {static_cast<std::uint32_t>(i), slot};
        else
            plan.allMatched = false;
        const unsigned bit = 1u << slot;
        repeated |= present & bit;
        present |= bit;
        if (field.dataLength > 0) withData |= bit;
        where[slot] = i;
    }
    plan.matchCount = matchCount;
    const char* head = values.heads;
    const char* tag = values.text;
    if ((repeated | withData) == 0) {
        // The usual record: it has none of the fields, or has them once and empty. Each
        // value it lacks is added, each it has is written where it differs from nothing.
        // The values the record has, a bit each by their place; most values are added, and
        // the runs of them are cut only at those.
        std::uint32_t skipped = 0;
        std::size_t skippedCount = 0;
        if (present != 0)
            for (std::size_t v = 0; v < count; ++v)
                if (((present >> (load32(head + v * FillValues::kHeadSize) & kSlotMask)) & 1u) !=
                    0) {
                    skipped |= 1u << v;
                    ++skippedCount;
                }
        plan.added = static_cast<std::uint32_t>(((std::uint64_t{1} << count) - 1) & ~skipped);
        plan.addedCount = count - skippedCount;
        if (skipped == 0 && whole) {  // the fields are all new, their text as it stands
            plan.runs[0] = {values.text, values.text + values.size};
            plan.runCount = 1;
            return;
        }
        // The values are walked as far as the last the record has; past it, with the whole
        // text, the rest is one run.
        std::size_t through = count;
        if (whole)
            for (through = 0; (skipped >> through) != 0;) ++through;
        const char* run = tag;
        auto cut = [&](auto lengthOf) {
            for (std::size_t v = 0; v < through; ++v, head += FillValues::kHeadSize) {
                const std::uint32_t word = load32(head);
                const char* const next = tag + lengthOf(word, tag) + 1;
                if (((skipped >> v) & 1u) != 0) {
                    if (run != tag) plan.runs[plan.runCount++] = {run, tag};
                    run = next;
                    const Value value = valueAt(head, tag);
                    if (value.tagged != value.data) {
                        plan.rewrite[value.slot] = value;
                        plan.rewritten |= 1u << value.slot;
                        ++plan.rewrites;
                    }
                }
                tag = next;
            }
        };
        // Text shorter than a long value holds none: its heads hold every length as it is.
        if (values.size < FillValues::kLongTagged)
            cut([](std::uint32_t word, const char*) { return std::size_t{word >> kLengthShift}; });
        else
            cut(taggedLength);
        const char* const end = whole ? values.text + values.size : tag;
        if (run != end) plan.runs[plan.runCount++] = {run, end};
        return;
    }
    auto dataOf = [&](std::size_t i) {
        return std::string_view(bytes + fields[i].data, fields[i].dataLength);
    };
    for (std::size_t v = 0; v < count; ++v, head += FillValues::kHeadSize) {
        const Value value = valueAt(head, tag);
        tag += value.tagged + 1;
        const int slot = value.slot;
        const unsigned bit = 1u << slot;
        // A value in two fields is kept whole where the record holds any of it.
        const bool kept = !overwrite && (names.together(slot) & withData) != 0;
        if ((present & bit) == 0) {
            if (!kept) plan.add(v, value.tag, value.tagged);
            continue;
        }
        if (kept) continue;
        // A field the record has once is the one to compare; copies of it, every one.
        const std::string_view data = value.value();
        bool differs = (repeated & bit) == 0 && dataOf(where[slot]) != data;
        if ((repeated & bit) != 0)
            forEachMatch(record, names, plan, [&](std::size_t i, int matched) {
                differs = differs || (matched == slot && dataOf(i) != data);
            });
        if (!differs) continue;
        plan.rewrite[slot] = value;
        plan.rewritten |= bit;
        ++plan.rewrites;
    }
}

// separatorOf() past its usual case.
std::string_view separatorFromGaps(const Unit& record);

// How new fields are separated: as the record separates its own, by the last gap between
// two fields that holds only blanks and line breaks; else by those before <EOR>; by
// nothing when every field stands right after the one before; else by a blank.
inline std::string_view separatorOf(const Unit& record) {
    const Fields& fields = record.fields;
    const std::size_t count = fields.size();
    // The usual records: a blank, a line feed or CR LF before the last field.
    if (count > 1) {
        const std::size_t gap = fields[count - 1].tag - fields[count - 2].end();
        const char* const at = record.bytes.data() + fields[count - 2].end();
        if (gap == 1 && at[0] == ' ') return kBlank;
        if ((gap == 1 && at[0] == '\n') || (gap == 2 && at[0] == '\r' && at[1] == '\n'))
            return {at, gap};
    }
    return separatorFromGaps(record);
}

#if defined(__GNUC__)
__attribute__((noinline))  // kept out of the usual record's path
#endif
std::string_view
separatorFromGaps(const Unit& record) {
    const char* const bytes = record.bytes.data();
    const Fields& fields = record.fields;
    const Field& last = fields.back();
    const std::size_t end = record.eor != std::string_view::npos ? record.eor : record.bytes.size();
    const std::string_view trailing(bytes + last.end(), end - last.end());
    bool allAdjacent = trailing.empty();
    for (std::size_t i = fields.size(); i-- > 1;) {
        const std::string_view gap(bytes + fields[i - 1].end(),
                                   fields[i].tag - fields[i - 1].end());
        allAdjacent = allAdjacent && gap.empty();
        if (!gap.empty() && blanksOnly(gap)) return gap;
    }
    if (!trailing.empty() && blanksOnly(trailing)) return trailing;
    if (allAdjacent && fields.size() > 1) return {};
    return kBlank;
}

// Copies `size` bytes from `from` to `to`; a few, the most of what a filled record is cut
// into (a LENGTH, a '>', the blank before <EOR>), with no call.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
copyInto(char* to, const char* from, std::size_t size) {
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {  // the first 8 bytes and the last 8, which may overlap
        char first[8], last[8];
        std::memcpy(first, from, 8);
        std::memcpy(last, from + size - 8, 8);
        std::memcpy(to, first, 8);
        std::memcpy(to + size - 8, last, 8);
    } else if (size >= 4) {
        char first[4], last[4];
        std::memcpy(first, from, 4);
        std::memcpy(last, from + size - 4, 4);
        std::memcpy(to, first, 4);
        std::memcpy(to + size - 4, last, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// copyInto() for a field of a few dozen bytes: 16 at a time, the last 16 written again
// where they overlap those before.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
copyField(char* to, const char* from, std::size_t size) {
    if (size < 16) {
        copyInto(to, from, size);
        return;
    }
    auto copy16 = [](char* into, const char* bytes) {
        char block[16];
        std::memcpy(block, bytes, 16);
        std::memcpy(into, block, 16);
    };
    for (std::size_t at = 0; at + 16 < size; at += 16) copy16(to + at, from + at);
    copy16(to + size - 16, from + size - 16);
}

// Copies pieces to the end of a string: gathered on the stack, each where the last ended,
// and appended at once. A string's append costs more than the copy of a few bytes, and
// growing the string first (which fills what it adds) costs as much as the one append.
// What does not fit is appended as it comes.
class Copier {
  public:
    explicit Copier(std::string& out) : out_(out), at_(gathered_) {}

    void operator()(std::string_view piece) { (*this)(piece.data(), piece.size()); }
    void operator()(const char* piece, std::size_t size) {
        if (size > static_cast<std::size_t>(gathered_ + kGathered - at_)) {
            spill(piece, size);
            return;
        }
        copyInto(at_, piece, size);
        at_ += size;
    }
    // Appends what is gathered.
    void finish() { out_.append(gathered_, static_cast<std::size_t>(at_ - gathered_)); }

    // Where up to `most` bytes more go, written by the caller, or null when they may not
    // fit; took() then says where they ended.
    char* room(std::size_t most) {
        return most <= static_cast<std::size_t>(gathered_ + kGathered - at_) ? at_ : nullptr;
    }
    void took(char* end) { at_ = end; }

  private:
    // Room for the usual filled record, a few hundred bytes.
    static constexpr std::size_t kGathered = 1024;

#if defined(__GNUC__)
    __attribute__((noinline))  // past the room of the usual record
#endif
    void
    spill(const char* piece, std::size_t size) {
        finish();
        at_ = gathered_;
        if (size <= kGathered) {
            copyInto(at_, piece, size);
            at_ += size;
        } else {
            out_.append(piece, size);
        }
    }

    std::string& out_;
    char* at_;
    char gathered_[kGathered];
};

// Hands `copy` the plan's new fields, each with `separator` before it (`separatorFirst`) or
// after it: written in place where the most they take fits (the values' whole text, a
// separator each, and past them the rest of a word the last separator is written in),
// else copied. Apart from piecesOf(), whose usual record is separated by blanks.
template <typename Copy>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void addSeparated(const FillValues& values, const Plan& plan, std::string_view separator,
                  bool separatorFirst, Copy& copy) {
    auto eachAdded = [&](auto each) {
        const char* head = values.heads;
        const char* tag = values.text;
        for (std::uint32_t left = plan.added, bit = 1; left != 0;
             bit <<= 1, head += FillValues::kHeadSize) {
            const std::size_t length = taggedLength(load32(head), tag);
            if ((left & bit) != 0) {
                left &= ~bit;
                each(tag, length);
            }
            tag += length + 1;
        }
    };
    constexpr std::size_t kWord = 8;
    char* to = nullptr;
    if constexpr (std::is_same_v<Copy, Copier>)
        if (separator.size() <= kWord)
            to = copy.room(values.size + plan.addedCount * separator.size() + kWord);
    if (to != nullptr) {
        char word[kWord] = {};
        std::copy(separator.begin(), separator.end(), word);
        const std::size_t step = separator.size();
        eachAdded([&](const char* tag, std::size_t length) {
            if (separatorFirst) {
                std::memcpy(to, word, kWord);
                to += step;
            }
            copyField(to, tag, length);
            to += length;
            if (!separatorFirst) {
                std::memcpy(to, word, kWord);
                to += step;
            }
        });
        if constexpr (std::is_same_v<Copy, Copier>) copy.took(to);
    } else {
        eachAdded([&](const char* tag, std::size_t length) {
            if (separatorFirst) copy(separator);
            copy(tag, length);
            if (!separatorFirst) copy(separator);
        });
    }
}

// Hands `copy` each piece of the record with the plan's fields rewritten and added, in
// order; `lengths` holds the digits of new LENGTHs until the pieces are copied.
template <typename Copy>
void piecesOf(const Unit& record, const FieldSet& names, const FillValues& values, const Plan& plan,
              std::string_view separator, char (&lengths)[FieldSet::kMaxNames][24], Copy& copy) {
    const char* const bytes = record.bytes.data();
    const Fields& fields = record.fields;
    std::size_t at = 0;
    if (plan.rewritten != 0)
        forEachMatch(record, names, plan, [&](std::size_t i, int slot) {
            if ((plan.rewritten & (1u << slot)) == 0) return;
            const Field& field = fields[i];
            const Value& rewrite = plan.rewrite[slot];
            copy(bytes + at, field.tag + 1 + field.nameLength + 1 - at);  // to the ':'
            at = field.end();
            if (field.typeLength == 0) {
                // "LENGTH>DATA" as the value is written already, past its "<NAME:".
                const std::size_t past = names.name(slot).size() + 2;
                copy(rewrite.tag + past, rewrite.tagged - past);
                return;
            }
            const std::string_view value = rewrite.value();
            copy(decimal(lengths[slot], value.size()));
            copy(bytes + field.type() - 1, field.typeLength + 1);
            copy(kGreater);
            copy(value);
        });
    if (plan.addedCount == 0) {  // the rest as it stands, in one piece
        copy(bytes + at, record.bytes.size() - at);
        return;
    }
    const bool terminated = record.eor != std::string_view::npos;
    const std::size_t insertAt = terminated ? record.eor : fields.back().end();
    copy(bytes + at, insertAt - at);
    // Before <EOR> a separator follows each new field; at the end of a record with no
    // <EOR>, or right after its last field, it comes before each.
    const bool separatorFirst = !terminated || insertAt == fields.back().end();
    if (separator == kBlank) {
        // Separated by blanks, the fields are copied as they stand with their blank (the
        // one before them, or after): those one after another in the text as one.
        const std::size_t before = separatorFirst ? 1 : 0;
        for (std::size_t r = 0; r < plan.runCount; ++r)
            copy(plan.runs[r].begin - before,
                 static_cast<std::size_t>(plan.runs[r].end - plan.runs[r].begin));
    } else {
        addSeparated(values, plan, separator, separatorFirst, copy);
    }
    copy(bytes + insertAt, record.bytes.size() - insertAt);
}

// Writes the record with the plan's fields rewritten and added, in one pass.
void writeFilled(const Unit& record, const FieldSet& names, const FillValues& values,
                 const Plan& plan, std::string& out) {
    const std::string_view separator = plan.addedCount > 0 ? separatorOf(record) : kBlank;
    Copier copy(out);
    char lengths[FieldSet::kMaxNames][24];
    piecesOf(record, names, values, plan, separator, lengths, copy);
    copy.finish();
}

// Hands the pieces on one by one, none of them empty.
struct PieceSink {
    const std::function<void(std::string_view piece)>& emit;
    void operator()(std::string_view piece) const {
        if (!piece.empty()) emit(piece);
    }
    void operator()(const char* piece, std::size_t size) const { (*this)({piece, size}); }
};

}  // namespace

FieldSet::FieldSet(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) add(name);
}

int FieldSet::add(std::string_view name) {
    if (count_ == kMaxNames || name.empty() || name.size() > 255) return kNone;
    names_[count_] = name;
    together_[count_] = static_cast<std::uint16_t>(1u << count_);
    // A name with a lower-case letter is the same as no name of a record in any case: it
    // is not looked for.
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return static_cast<int>(count_++);
    candidates_[key(name.size(), name[0])] |= static_cast<std::uint16_t>(1u << count_);
    firsts_.bits |= 1u << (static_cast<unsigned char>(name[0]) & 31);
    if (name.size() <= kWideName) {
        char folded[kWideName], fold[kWideName], mask[kWideName];
        for (std::size_t i = 0; i < kWideName; ++i) {
            const bool in = i < name.size();
            const char c = in ? name[i] : '\0';
            fold[i] = c >= 'A' && c <= 'Z' ? 0x20 : 0;
            folded[i] = static_cast<char>(c | fold[i]);
            mask[i] = static_cast<char>(in ? 0xFF : 0);
        }
        Wide& wide = wide_[count_];
        for (std::size_t word = 0; word < 2; ++word) {
            wide.folded[word] = load64(folded + word * 8);
            wide.fold[word] = load64(fold + word * 8);
            wide.mask[word] = load64(mask + word * 8);
        }
    }
    return static_cast<int>(count_++);
}

void FieldSet::fillTogether(int a, int b) {
    if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= count_ ||
        static_cast<std::size_t>(b) >= count_)
        return;
    const auto group = static_cast<std::uint16_t>(together_[a] | together_[b]);
    for (std::size_t slot = 0; slot < count_; ++slot)
        if ((group >> slot) & 1u) together_[slot] = group;
}

#if defined(__GNUC__)
__attribute__((noinline))  // kept out of compareWide(), which it would make heavier
#endif
int FieldSet::compare(std::string_view name, unsigned candidates) const {
    while (candidates != 0) {
        int slot = 0;
        while ((candidates & (1u << slot)) == 0) ++slot;
        candidates &= ~(1u << slot);
        if (sameName(name, names_[slot])) return slot;
    }
    return kNone;
}

// A byte of a name and of an upper-case name are the same in any case when they are equal
// with the case bit set where the upper-case one is a letter; the bytes past the name's
// length are masked off.
int FieldSet::compareWide(const char* name, std::size_t length, std::size_t readable,
                          unsigned candidates) const {
    const bool twoWords = readable >= 2 * sizeof(std::uint64_t);
    if (length > (twoWords ? 2 : 1) * sizeof(std::uint64_t))
        return compare(std::string_view(name, length), candidates);
    const std::uint64_t first = load64(name), second = twoWords ? load64(name + 8) : 0;
    for (int slot = 0; candidates != 0; ++slot) {
        const unsigned bit = 1u << slot;
        if ((candidates & bit) == 0) continue;
        candidates &= ~bit;
        const Wide& wide = wide_[slot];
        if (names_[slot].size() == length &&
            ((((first | wide.fold[0]) ^ wide.folded[0]) & wide.mask[0]) |
             (((second | wide.fold[1]) ^ wide.folded[1]) & wide.mask[1])) == 0)
            return slot;
    }
    return kNone;
}

int fillRecord(const Unit& record, const FieldSet& names, const FillValues& values,
               std::size_t count, bool overwrite, std::string& out) {
    if (record.fields.empty() || count == 0) return 0;
    Plan plan;
    makePlan(record, names, values, std::min(count, FieldSet::kMaxNames),
             count <= FieldSet::kMaxNames, overwrite, plan);
    const int filled = static_cast<int>(plan.addedCount + plan.rewrites);
    if (filled == 0) return 0;
    writeFilled(record, names, values, plan, out);
    return filled;
}

int fillRecordPieces(const Unit& record, const FieldSet& names, const FillValues& values,
                     std::size_t count, bool overwrite,
                     const std::function<void(std::string_view piece)>& emit) {
    if (record.fields.empty() || count == 0) return 0;
    Plan plan;
    makePlan(record, names, values, std::min(count, FieldSet::kMaxNames),
             count <= FieldSet::kMaxNames, overwrite, plan);
    const int filled = static_cast<int>(plan.addedCount + plan.rewrites);
    if (filled == 0) return 0;
    char lengths[FieldSet::kMaxNames][24];
    const PieceSink sink{emit};
    piecesOf(record, names, values, plan, plan.addedCount > 0 ? separatorOf(record) : kBlank,
             lengths, sink);
    return filled;
}

FillValue FillValues::operator[](std::size_t i) const {
    const char* tag = text;
    for (std::size_t v = 0; v < i; ++v) tag += valueAt(heads + v * kHeadSize, tag).tagged + 1;
    const Value value = valueAt(heads + i * kHeadSize, tag);
    return {value.slot, value.value(), {value.tag, value.tagged}, true};
}

bool PackedValues::add(const FieldSet& names, int slot, std::string_view value) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= names.size() || count_ == FieldSet::kMaxNames)
        return false;
    const std::size_t tag = text_.size();
    appendField(text_, names.name(slot), value);
    const std::size_t tagged = text_.size() - tag;
    text_ += ' ';
    const std::uint32_t head = FillValues::head(slot, tagged - value.size(), tagged);
    std::memcpy(heads_ + count_ * FillValues::kHeadSize, &head, sizeof head);
    ++count_;
    return true;
}

void appendField(std::string& out, std::string_view name, std::string_view data) {
    char length[24];
    const std::string_view digits = decimal(length, data.size());
    // One growth of `out`, then each part copied into place.
    const std::size_t start = out.size();
    out.resize(start + name.size() + digits.size() + data.size() + 3);
    char* at = &out[start];
    *at++ = '<';
    at = std::copy(name.begin(), name.end(), at);
    *at++ = ':';
    at = std::copy(digits.begin(), digits.end(), at);
    *at++ = '>';
    std::copy(data.begin(), data.end(), at);
}

}  // namespace adif
