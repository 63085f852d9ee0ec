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
    // 32 bytes at a time, then 16, then the last 16 read again with the bytes counted
    // before masked off (to 0, neither a line feed nor a carriage return). Most blocks
    // hold neither: one compare tells. Only a unit that holds a carriage return (a log has
    // none, or one a line) is searched again for those no line feed follows.
    if (size >= 16) {
        const __m128i feed = _mm_set1_epi8('\n'), carriage = _mm_set1_epi8('\r');
        long feeds = 0;
        bool carriages = false;
        auto count = [&](__m128i block) {
            const __m128i feedsIn = _mm_cmpeq_epi8(block, feed);
            const __m128i carriagesIn = _mm_cmpeq_epi8(block, carriage);
            if (_mm_movemask_epi8(_mm_or_si128(feedsIn, carriagesIn)) == 0) return;
            feeds += __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(feedsIn)));
            carriages = carriages || _mm_movemask_epi8(carriagesIn) != 0;
        };
        auto load = [bytes](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        };
        std::size_t i = 0;
        for (; i + 32 <= size; i += 32) {
            const __m128i first = load(i), second = load(i + 16);
            const __m128i either = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(first, feed), _mm_cmpeq_epi8(first, carriage)),
                _mm_or_si128(_mm_cmpeq_epi8(second, feed), _mm_cmpeq_epi8(second, carriage)));
            if (_mm_movemask_epi8(either) == 0) continue;
            count(first);
            count(second);
        }
        if (i + 16 <= size) {
            count(load(i));
            i += 16;
        }
        if (i < size) {
            static const unsigned char kCounted[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF};
            const std::size_t counted = i - (size - 16);
            count(_mm_andnot_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kCounted + 16 - counted)),
                load(size - 16)));
        }
        return carriages ? feeds + loneCarriageReturns(bytes, size, next) : feeds;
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
