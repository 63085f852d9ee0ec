// The one place where an ADIF unit is taken apart: from a unit's first byte to the end of
// its <EOR> (or <EOH>), field by field. It depends on nothing before the unit but whether
// the header is decided, so the readers may start it anywhere a unit starts.
#ifndef ORLIX_ADIF_WALK_HPP
#define ORLIX_ADIF_WALK_HPP

#include <cstddef>
#include <cstdint>
#include <string>

#include "adif/unit.hpp"
#include "pod_list.hpp"

namespace adif::detail {

// A tag "<NAME:LENGTH:TYPE>" is looked for this far past its '<'; a longer one that looks
// like a field is refused.
constexpr std::size_t kTagLimit = 1024;
// Digits of a LENGTH that count (leading zeros do not): more would be beyond any file.
constexpr std::size_t kLengthDigits = 15;

struct Walk {
    enum class Status {
        Unit,      // a unit of `end` bytes, its fields appended
        NeedMore,  // the unit goes on past the bytes given: give at least `need`
        End,       // no bytes are left: the log is read
        Error,     // malformed: `error`, about the tag at `errorAt`
    };
    Status status = Status::End;
    Unit::Kind kind = Unit::Kind::Trailer;
    std::size_t end = 0;
    std::size_t eor = std::string::npos;
    std::size_t need = 0;
    std::size_t errorAt = 0;  // for NeedMore, where the walk waits for more
    std::string error;
};

// Names of fields met before, each with the ':' after it and at most 16 bytes long, so
// that a tag that starts like one is read with one wide compare. It makes a walk faster
// and changes nothing it finds.
struct NameCache {
    struct Name {
        std::uint64_t bytes[2] = {};
        std::uint64_t mask[2] = {};
        std::size_t length = 0;  // of the name, without its ':'; 0 for a slot not used
    };
    // Names by their first four bytes, in buckets of a few ways each.
    static constexpr std::size_t kBuckets = 16, kWays = 4;
    Name names[kBuckets][kWays];
    // The usual tag found last at each place of a unit (places wrap past kPlaces): records
    // of a log mostly have the same fields in the same order, many of them of the same
    // length each time, and a tag of the same bytes is read the same way.
    struct alignas(64) LastTag {
        std::uint64_t bytes[2] = {};  // from the name to the '>'
        std::uint64_t mask[2] = {};
        std::uint64_t nameMask[2] = {};  // of the name and its ':' alone
        // The field the tag makes at offset 0: its data at the tag's length, its LENGTH,
        // its name's length (0 for a place with none), its type's length.
        Field shape;
        // The same for a tag of 17 to 32 bytes whose name is too long for the names above:
        // its bytes, the mask of its last 16, and its field (a name length of 0 for none).
        std::uint64_t longBytes[4] = {};
        std::uint64_t longMask[2] = {};
        Field longShape;
    };
    static constexpr std::size_t kPlaces = 32;
    LastTag lastTags[kPlaces];
};
static_assert((NameCache::kPlaces & (NameCache::kPlaces - 1)) == 0, "places wrap by a mask");
static_assert(offsetof(NameCache::LastTag, bytes) % 16 == 0 &&
                  offsetof(NameCache::LastTag, mask) % 16 == 0,
              "a tag's bytes and mask are each read as one aligned 16-byte vector");

// Takes apart the unit at bytes[0], of which `size` bytes are there (all that is left of
// the log when `atEnd`), appending its fields to `fields`. Before the header is decided a
// malformed tag may be the header's free text: it is an error only if no <EOH> follows
// before the first <EOR>.
// Whether `walk` refused its unit for being larger than kMaxUnit bytes, which a reader
// that keeps such units elsewhere takes in another way.
bool isTooLarge(const Walk& walk);

void walkUnit(const char* bytes, std::size_t size, bool atEnd, bool headerDecided,
              FieldList& fields, Walk& walk, NameCache& names);

}  // namespace adif::detail

#endif  // ORLIX_ADIF_WALK_HPP
