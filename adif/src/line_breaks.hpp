// The ways lineBreaks() counts, each on its own, so that each may be tested on a processor
// that would choose another.
#ifndef ORLIX_ADIF_LINE_BREAKS_HPP
#define ORLIX_ADIF_LINE_BREAKS_HPP

#include <cstddef>

namespace adif::detail {

// Counts as lineBreaks() does: the line breaks in bytes[0, size), `next` the byte after
// them (-1 when there is none).
using CountLineBreaks = long (*)(const char* bytes, std::size_t size, int next);

struct LineBreakWay {
    const char* name;
    CountLineBreaks count;
};

// The ways this build has that this processor runs, the one lineBreaks() takes last;
// `count` is set to how many there are (at least one: a byte at a time).
const LineBreakWay* lineBreakWays(std::size_t& count);

}  // namespace adif::detail

#endif  // ORLIX_ADIF_LINE_BREAKS_HPP
