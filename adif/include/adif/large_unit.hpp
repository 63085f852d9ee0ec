// A unit too large to hold in memory, such as a record with a field of a gigabyte or a
// gigabyte of text between records. The readers keep its bytes in an unnamed temporary
// file and hold in memory a stand-in for it: the unit with each long data and each long
// run of text cut down to a byte, so that its fields are found and filled as any unit's;
// the unit is then written from the file, in pieces of a bounded size.
#ifndef ORLIX_ADIF_LARGE_UNIT_HPP
#define ORLIX_ADIF_LARGE_UNIT_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "adif/fill.hpp"
#include "adif/unit.hpp"

namespace adif {
namespace detail {
struct LargeState;
}

// Units up to this many bytes are held in memory, unless a reader is told otherwise.
constexpr std::size_t kHeldUnit = std::size_t{8} << 20;
static_assert(kHeldUnit < kMaxUnit, "a unit held in memory is one the walk takes");

// Data this long or shorter stays in the stand-in as read; longer data becomes one NUL
// byte (a byte no value to fill holds, so it is never taken for one), its LENGTH "1".
constexpr std::size_t kKeptData = 4096;
static_assert(kKeptData < kMaxUnit, "the kept data fits a unit");

// Takes the next bytes of the output; false stops the writing (a write error).
using Sink = std::function<bool(std::string_view bytes)>;

class LargeUnit {
  public:
    LargeUnit();
    ~LargeUnit();
    LargeUnit(const LargeUnit&) = delete;
    LargeUnit& operator=(const LargeUnit&) = delete;

    // The stand-in: the unit's kind, its fields' names and types, data up to kKeptData
    // bytes and where <EOR> is, as a reader gives them for a unit held in memory; long
    // data and long text are cut down, so its offsets are the stand-in's own. Its `line`
    // is set so that lineAt() of the stand-in is right for the first field named CALL
    // (the one a message about a contact names); lineAt() below is right for any offset.
    const Unit& unit() const;
    // The bytes of the unit as read.
    std::uint64_t size() const;
    // The line the unit's first byte is on.
    long line() const;
    // The line, in the log, of the byte at `offset` of the stand-in.
    long lineAt(std::size_t offset);
    // Where the byte at `offset` of the stand-in is in the unit as read.
    std::uint64_t offsetAt(std::size_t offset) const;

    // Hands `sink` the unit as read, in pieces of at most 1 MiB. False when `sink` stops
    // it, or the temporary file cannot be read (error() says why).
    bool write(const Sink& sink);
    // As fillRecord() with the unit as read, handing the filled record to `sink` in pieces
    // instead of appending it: the number of fields written, 0 with nothing handed over
    // when no field changes; -1 when `sink` stopped it or the file cannot be read.
    int fill(const FieldSet& names, const FillValues& values, std::size_t count, bool overwrite,
             const Sink& sink);
    // Why the temporary file could not be read; empty when it could.
    const std::string& error() const;

  private:
    friend struct detail::LargeState;
    std::unique_ptr<detail::LargeState> state_;
};

}  // namespace adif

#endif  // ORLIX_ADIF_LARGE_UNIT_HPP
