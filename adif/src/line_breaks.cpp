// Counting line breaks: 16 bytes at a time where SSE2 is there (always on x86-64), a byte
// at a time elsewhere.
#include <cstring>

#include "adif/unit.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace adif {
namespace {

// The carriage returns in bytes[0, size) that no line feed follows; `next` is the byte
// after them (-1 when there is none).
long loneCarriageReturns(const char* bytes, std::size_t size, int next) {
    long breaks = 0;
    const char* end = bytes + size;
    for (const char* cr = bytes; cr < end; ++cr) {
        cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(end - cr)));
        if (cr == nullptr) break;
        const int after = cr + 1 < end ? static_cast<unsigned char>(cr[1]) : next;
        breaks += after != '\n';
    }
    return breaks;
}

// The line breaks in bytes[0, size) a byte at a time.
long breaksByByte(const char* bytes, std::size_t size, int next) {
    long breaks = 0;
    for (std::size_t i = 0; i < size; ++i) breaks += bytes[i] == '\n';
    return breaks + loneCarriageReturns(bytes, size, next);
}

#if defined(__SSE2__)
// The 16-byte blocks whose line feeds a byte of a counter holds before it is summed: with
// the last block read again, no byte counts past 255.
constexpr std::size_t kBlocksPerSum = 254;
static_assert(kBlocksPerSum + 1 <= 255, "a byte counts up to 255");

__m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The line feeds in bytes[from, size) (size - from >= 16, at most kBlocksPerSum blocks and
// a part of one), and whether there is a carriage return among them, 16 bytes at a time
// with no branch: each line feed takes one off a byte of a counter (a compare gives -1).
// The last 16 bytes are read again with those counted before masked off (to 0, neither a
// line feed nor a carriage return).
#if defined(__GNUC__)
__attribute__((always_inline))  // in the loop of lineBreaks(), with no call
#endif
inline long
feedsIn(const char* bytes, std::size_t from, std::size_t size, __m128i& carriages) {
    const __m128i feed = _mm_set1_epi8('\n'), carriage = _mm_set1_epi8('\r');
    __m128i counts = _mm_setzero_si128(), more = _mm_setzero_si128();
    std::size_t i = from;
    for (; i + 32 <= size; i += 32) {  // two blocks a turn, each counted apart
        const __m128i first = load(bytes + i), second = load(bytes + i + 16);
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(first, feed));
        more = _mm_sub_epi8(more, _mm_cmpeq_epi8(second, feed));
        carriages = _mm_or_si128(carriages, _mm_or_si128(_mm_cmpeq_epi8(first, carriage),
                                                         _mm_cmpeq_epi8(second, carriage)));
    }
    if (i + 16 <= size) {
        const __m128i block = load(bytes + i);
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
        carriages = _mm_or_si128(carriages, _mm_cmpeq_epi8(block, carriage));
        i += 16;
    }
    if (i < size) {
        static const unsigned char kCounted[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const std::size_t counted = i - (size - 16);
        const __m128i block = _mm_andnot_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kCounted + 16 - counted)),
            load(bytes + size - 16));
        more = _mm_sub_epi8(more, _mm_cmpeq_epi8(block, feed));
        carriages = _mm_or_si128(carriages, _mm_cmpeq_epi8(block, carriage));
    }
    const __m128i halves = _mm_sad_epu8(_mm_add_epi8(counts, more), _mm_setzero_si128());
    return _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
}
#endif

}  // namespace

long lineBreaks(const char* bytes, std::size_t size, int next) {
#if defined(__SSE2__)
    // Only a unit that holds a carriage return (a log has none, or one a line) is searched
    // again for those no line feed follows.
    if (size >= 16) {
        __m128i carriages = _mm_setzero_si128();
        long feeds = 0;
        std::size_t from = 0;
        for (; size - from > kBlocksPerSum * 16 + 16; from += kBlocksPerSum * 16)
            feeds += feedsIn(bytes, from, from + kBlocksPerSum * 16, carriages);
        feeds += feedsIn(bytes, from, size, carriages);
        return _mm_movemask_epi8(carriages) != 0 ? feeds + loneCarriageReturns(bytes, size, next)
                                                 : feeds;
    }
#endif
    return breaksByByte(bytes, size, next);
}

}  // namespace adif
