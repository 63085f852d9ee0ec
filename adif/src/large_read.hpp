// Reading one unit too large to hold in memory into a LargeUnit, for the readers: they
// start it where the walk finds a unit that runs past their limit, and go on with the
// bytes that follow it.
#ifndef ORLIX_ADIF_LARGE_READ_HPP
#define ORLIX_ADIF_LARGE_READ_HPP

#include <cstddef>
#include <string>

#include "adif/large_unit.hpp"
#include "adif/reader.hpp"

namespace adif::detail {

struct LargeRead {
    enum class Status {
        Unit,   // the unit is read: what follows is `tail`, then the last `haveLeft` bytes given
        Error,  // malformed: `error`, on line `errorLine`
        ReadFailed,   // the source failed
        SystemError,  // the temporary file could not be made or written: `error`
    };
    Status status = Status::Unit;
    std::string error;
    long errorLine = 0;
    // The bytes read past the unit's end: `tail`, then the last `haveLeft` of the bytes
    // given, which `tail` comes just before in them when haveLeft > 0.
    std::string tail;
    std::size_t haveLeft = 0;
    bool ended = false;  // the source has no more bytes
    long nextLine = 1;   // the line just after the unit
};

// Reads the unit that starts at have[0], of which `haveSize` bytes are there, then the
// rest of it from `source` (unless `ended`), into `unit`; `line` is the line have[0] is on
// and `headerDecided` as for walkUnit().
void readLargeUnit(const char* have, std::size_t haveSize, bool ended, Source& source,
                   bool headerDecided, long line, LargeUnit& unit, LargeRead& result);

}  // namespace adif::detail

#endif  // ORLIX_ADIF_LARGE_READ_HPP
