#include "adif/unit.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace adif {

bool sameName(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

namespace {

#if defined(__SSE2__)
// The 16-byte blocks whose line feeds a byte of a counter holds before it is summed: with
// the last block read again, no byte counts past 255.
constexpr std::size_t kBlocksPerSum = 254;
static_assert(kBlocksPerSum + 1 <= 255, "a byte counts up to 255");
#endif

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

}  // namespace

long lineBreaks(const char* bytes, std::size_t size, int next) {
#if defined(__SSE2__)
    // 16 bytes at a time with no branch: each line feed takes one off a byte of `counts`
    // (a compare gives -1), summed before any byte could wrap; carriage returns are only
    // noted. The last 16 bytes are read again with those counted before masked off (to 0,
    // neither a line feed nor a carriage return). Only a unit that holds a carriage
    // return (a log has none, or one a line) is searched again for those no line feed
    // follows.
    if (size >= 16) {
        const __m128i feed = _mm_set1_epi8('\n'), carriage = _mm_set1_epi8('\r');
        const __m128i zero = _mm_setzero_si128();
        auto load = [bytes](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        };
        long feeds = 0;
        __m128i carriages = zero;
        std::size_t i = 0;
        while (i + 16 <= size) {
            const std::size_t stop = std::min(size - 15, i + kBlocksPerSum * 16);
            // Two blocks a turn, each counted apart.
            __m128i counts = zero, more = zero;
            for (; i + 16 < stop; i += 32) {
                const __m128i block = load(i), next16 = load(i + 16);
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
                more = _mm_sub_epi8(more, _mm_cmpeq_epi8(next16, feed));
                carriages = _mm_or_si128(carriages, _mm_or_si128(_mm_cmpeq_epi8(block, carriage),
                                                                 _mm_cmpeq_epi8(next16, carriage)));
            }
            if (i < stop) {
                const __m128i block = load(i);
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
                carriages = _mm_or_si128(carriages, _mm_cmpeq_epi8(block, carriage));
                i += 16;
            }
            counts = _mm_add_epi8(counts, more);  // at most kBlocksPerSum + 1 in all
            if (i + 16 > size && i < size) {
                static const unsigned char kCounted[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF};
                const std::size_t counted = i - (size - 16);
                const __m128i block = _mm_andnot_si128(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(kCounted + 16 - counted)),
                    load(size - 16));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
                carriages = _mm_or_si128(carriages, _mm_cmpeq_epi8(block, carriage));
                i = size;
            }
            const __m128i halves = _mm_sad_epu8(counts, zero);
            feeds += _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
        }
        return _mm_movemask_epi8(carriages) != 0 ? feeds + loneCarriageReturns(bytes, size, next)
                                                 : feeds;
    }
#endif
    long breaks = 0;
    for (std::size_t i = 0; i < size; ++i) breaks += bytes[i] == '\n';
    return breaks + loneCarriageReturns(bytes, size, next);
}

const Field* Unit::field(std::string_view upper) const {
    for (const Field& each : fields)
        if (each.nameLength == upper.size() && sameName(name(each), upper)) return &each;
    return nullptr;
}

long Unit::lineAt(std::size_t offset) const {
    offset = std::min(offset, bytes.size());
    const int next = offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : -1;
    return line + lineBreaks(bytes.data(), offset, next);
}

}  // namespace adif
