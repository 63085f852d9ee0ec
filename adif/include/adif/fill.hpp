// Writing a record back with fields put in: the fields a filler knows by name, and the
// record written as slices of what was read with the new fields between them.
#ifndef ORLIX_ADIF_FILL_HPP
#define ORLIX_ADIF_FILL_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "adif/unit.hpp"

namespace adif {

// The names of the fields a filler puts into records. A field's name is looked up by its
// length and first letter before it is compared, so that the names of most fields, none of
// these, cost one table read.
class FieldSet {
  public:
    static constexpr std::size_t kMaxNames = 16;

    // `names` in upper case (held by the caller, as all names added); a slot is a name's
    // place in the list.
    FieldSet(std::initializer_list<std::string_view> names = {});

    // Adds `name`, in upper case, 1 to 255 bytes long; its slot, or -1 when the set holds
    // kMaxNames already or the name is not of that length. A name with a lower-case letter
    // takes a slot but is found in no record.
    int add(std::string_view name);

    // Makes slots `a` and `b` (and those joined to either before) one value in two fields,
    // such as a latitude and a longitude: where a record has data in any of them, none of
    // them is filled unless it is overwritten.
    void fillTogether(int a, int b);
    // The slots filled together with `slot`, a bit each, its own among them.
    unsigned together(int slot) const { return together_[slot]; }

    // The first bytes of the set's names, one bit each (as key() takes them), to tell
    // whether a name may be in the set: false for most names that are not, true for every
    // one that is.
    struct FirstBytes {
        std::uint32_t bits = 0;
        bool mayStartWith(char first) const {
            return ((bits >> (static_cast<unsigned char>(first) & 31)) & 1u) != 0;
        }
    };
    FirstBytes firstBytes() const { return firsts_; }
    // The slot of `name`, in any case; -1 for a name not in the set.
    int find(std::string_view name) const {
        if (name.empty()) return -1;
        const unsigned candidates = candidates_[key(name.size(), name[0])];
        return candidates == 0 ? -1 : compare(name, candidates);
    }
    // As find() for the `length` bytes at `name`, of which `readable` may be read (at least
    // `length`); a name is compared as one word or two where 8 or 16 bytes may be read.
    int find(const char* name, std::size_t length, std::size_t readable) const {
        if (length == 0) return -1;
        const unsigned candidates = candidates_[key(length, name[0])];
        if (candidates == 0) return -1;
        return readable >= 8 ? compareWide(name, length, readable, candidates)
                             : compare(std::string_view(name, length), candidates);
    }
    std::string_view name(int slot) const { return names_[slot]; }
    std::size_t size() const { return count_; }

  private:
    int compare(std::string_view name, unsigned candidates) const;
    int compareWide(const char* name, std::size_t length, std::size_t readable,
                    unsigned candidates) const;
    // The same for a letter in either case, which differ in bit 5 alone.
    static std::size_t key(std::size_t length, char first) {
        return (length & 31) * 32 + (static_cast<unsigned char>(first) & 31);
    }
    static_assert(('a' & 31) == ('A' & 31) && ('z' & 31) == ('Z' & 31), "ASCII letters");

    std::string_view names_[kMaxNames];
    std::size_t count_ = 0;
    std::uint16_t candidates_[32 * 32] = {};  // per key, a bit per slot
    std::uint16_t together_[kMaxNames] = {};
    FirstBytes firsts_;
    // Per slot of a name of up to 16 bytes, as two words: its bytes with the case bit set
    // where they are letters (`folded`), that bit alone there (`fold`), and a mask of its
    // length; a mask of 0 for a longer name.
    struct Wide {
        std::uint64_t folded[2] = {}, fold[2] = {}, mask[2] = {};
    };
    Wide wide_[kMaxNames];
};

// One value of a FillValues, as operator[] gives it.
struct FillValue {
    int slot = 0;  // its name in the FieldSet
    std::string_view value;
    // The value written as the field "<NAME:LENGTH>DATA"; `blanksAround`, true for every
    // value of a FillValues, tells that the bytes just before and just after it are blanks.
    std::string_view tagged;
    bool blanksAround = false;
};

// The values to put into a record, already written as fields and packed so that a cache can
// keep them as they are handed over, and a filler read them with no decoding:
//
//   heads: a head of kHeadSize bytes for each value, one after another at any alignment,
//     each a 32-bit word in the machine's byte order made by head():
//       bits 0-3    the slot of the value's name in the FieldSet (below kMaxNames);
//       bits 4-10   where its data starts in its tagged text, past "<NAME:LENGTH>"; at
//                   least kLongData (all ones): past the first '>' of the tagged text;
//       bits 11-31  the length of its tagged text "<NAME:LENGTH>DATA"; at least
//                   kLongTagged (all ones): where its data starts plus LENGTH.
//   text: the values' tagged texts "<NAME:LENGTH>DATA", in the order of the heads, each
//     followed by one blank, with a blank just before the first: text points at the first
//     '<', text[-1] is ' '. NAME is the slot's name in the FieldSet in any case, with no
//     type; LENGTH, in decimal, the data's length.
//   size: the bytes from `text` on of the values the count gives: their tagged texts and
//     the blank after each.
//
// The count of values is given beside it (at most FieldSet::kMaxNames, one a slot at most;
// more are not looked at). With a count of 0 the pointers may be null; else each must point
// at what the count says. The fill trusts what it is given: it checks no text against its head.
struct FillValues {
    static constexpr unsigned kSlotBits = 4, kDataBits = 7, kLengthBits = 21;
    static constexpr std::size_t kHeadSize = 4;
    static constexpr std::size_t kLongData = (std::size_t{1} << kDataBits) - 1;
    static constexpr std::size_t kLongTagged = (std::size_t{1} << kLengthBits) - 1;

    const char* heads = nullptr;
    const char* text = nullptr;
    std::size_t size = 0;

    // The head of a value of `slot` whose data starts `data` bytes into its tagged text of
    // `tagged` bytes; a `data` or `tagged` too large for its bits is kept as all ones.
    static std::uint32_t head(int slot, std::size_t data, std::size_t tagged) {
        return static_cast<std::uint32_t>(slot) |
               static_cast<std::uint32_t>(data < kLongData ? data : kLongData) << kSlotBits |
               static_cast<std::uint32_t>(tagged < kLongTagged ? tagged : kLongTagged)
                   << (kSlotBits + kDataBits);
    }
    // Value `i`, below the count given with these values (found from the heads before it).
    FillValue operator[](std::size_t i) const;
};
static_assert(FillValues::kSlotBits + FillValues::kDataBits + FillValues::kLengthBits ==
                  8 * FillValues::kHeadSize,
              "a head is one word");
static_assert(FieldSet::kMaxNames <= (1u << FillValues::kSlotBits), "a slot fits its bits");

// Loose values packed into the form FillValues views, for callers that hold them as text.
class PackedValues {
  public:
    // Adds `value` for `slot`, written as the field of names.name(slot); false, with nothing
    // added, when `slot` is not one of `names` or kMaxNames values are held already.
    bool add(const FieldSet& names, int slot, std::string_view value);
    // The values added, viewing this object until the next add().
    FillValues values() const { return {heads_, text_.data() + 1, text_.size() - 1}; }
    std::size_t count() const { return count_; }

  private:
    std::string text_ = " ";
    char heads_[FillValues::kHeadSize * FieldSet::kMaxNames] = {};
    std::size_t count_ = 0;
};

// Appends `record` to `out` with values[0, count) (one a slot at most, in the order new fields
// are to be added) put in: a field the record lacks, or has empty, is filled; one it has with
// data only when `overwrite`; slots filled together are filled only where the record has
// data in none of them, unless `overwrite`. An existing field is rewritten where it stands, with
// its name as spelt and its type (every copy of a repeated one); a new one goes just before <EOR>
// (after the last field of a record with none), separated the way the record separates its fields.
// Returns the number of fields written; 0, with nothing appended, when no field is to change (the
// record stands as read).
int fillRecord(const Unit& record, const FieldSet& names, const FillValues& values,
               std::size_t count, bool overwrite, std::string& out);

// As fillRecord(), handing `emit` the filled record piece by piece, in order, instead of
// appending it: slices of record.bytes (as long as the record's own stretches between the
// fields that change) and of the values' text, none of them empty.
int fillRecordPieces(const Unit& record, const FieldSet& names, const FillValues& values,
                     std::size_t count, bool overwrite,
                     const std::function<void(std::string_view piece)>& emit);

// Appends "<NAME:LENGTH>DATA", LENGTH the data's length in bytes.
void appendField(std::string& out, std::string_view name, std::string_view data);

}  // namespace adif

#endif  // ORLIX_ADIF_FILL_HPP
