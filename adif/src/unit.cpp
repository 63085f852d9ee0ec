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

long lineBreaks(const char* bytes, std::size_t size, int next) {
    // The line feeds, counted in a loop the compiler makes a vector loop of; then each
    // carriage return, found with memchr (a log has none, or one a line), that no line
    // feed follows.
    long breaks = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen counts of a byte each, of at most 255 blocks, then summed.
    const __m128i feed = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        __m128i counts = _mm_setzero_si128();
        for (int blocks = 0; blocks < 255 && i + 16 <= size; ++blocks, i += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        breaks += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < size; ++i) breaks += bytes[i] == '\n';
    const char* end = bytes + size;
    for (const char* cr = bytes; cr < end; ++cr) {
        cr = static_cast<const char*>(std::memchr(cr, '\r', static_cast<std::size_t>(end - cr)));
        if (cr == nullptr) break;
        const int after = cr + 1 < end ? static_cast<unsigned char>(cr[1]) : next;
        breaks += after != '\n';
    }
    return breaks;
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
