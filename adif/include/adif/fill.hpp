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

// A value to put into a record.
struct FillValue {
    int slot = 0;  // its name in the FieldSet
    std::string_view value;
    // When not empty, the value already written as the field "<NAME:LENGTH>DATA"; with
    // `blanksAround`, the bytes just before and just after it are blanks that may be
    // written with it.
    std::string_view tagged;
    bool blanksAround = false;
};

// Appends `record` to `out` with `values` (one a slot at most, in the order new fields are
// to be added) put in: a field the record lacks, or has empty, is filled; one it has with
// data only when `overwrite`; slots filled together are filled only where the record has
// data in none of them, unless `overwrite`. An existing field is rewritten where it stands, with
// its name as spelt and its type (every copy of a repeated one); a new one goes just before <EOR>
// (after the last field of a record with none), separated the way the record separates its fields.
// Returns the number of fields written; 0, with nothing appended, when no field is to change (the
// record stands as read).
int fillRecord(const Unit& record, const FieldSet& names, const FillValue* values,
               std::size_t count, bool overwrite, std::string& out);

// As fillRecord(), handing `emit` the filled record piece by piece, in order, instead of
// appending it: slices of record.bytes (as long as the record's own stretches between the
// fields that change) and the new text, none of them empty.
int fillRecordPieces(const Unit& record, const FieldSet& names, const FillValue* values,
                     std::size_t count, bool overwrite,
                     const std::function<void(std::string_view piece)>& emit);

// Appends "<NAME:LENGTH>DATA", LENGTH the data's length in bytes.
void appendField(std::string& out, std::string_view name, std::string_view data);

}  // namespace adif

#endif  // ORLIX_ADIF_FILL_HPP
