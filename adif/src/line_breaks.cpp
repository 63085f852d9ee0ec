// Counting line breaks: 32 bytes at a time on a processor with AVX2 (chosen when first
// counted), 16 at a time where SSE2 is there (always on x86-64), a byte at a time elsewhere.
#include "line_breaks.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "adif/unit.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// A path for a processor the build does not target, chosen at run time: GCC and clang, on
// x86, with any baseline. GCC for 64-bit Windows does not align the stack for a 32-byte
// vector kept there, as an unoptimized build keeps every one: it is left out there.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !(defined(_WIN64) && !defined(__clang__) && !defined(__OPTIMIZE__))
#define ORLIX_ADIF_AVX2 1
#include <immintrin.h>
#endif

namespace adif {
namespace {

// `feeds` and the carriage returns in bytes[0, size) that no line feed follows; `next` is
// the byte after them (-1 when there is none). Most logs have none, or one a line: apart
// from the count of line feeds (and called last, with nothing left to do after it), so
// that it weighs nothing on their loops.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
long
withLoneCarriageReturns(long feeds, const char* bytes, std::size_t size, int next) {
    long breaks = feeds;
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
    bool carriage = false;
    for (std::size_t i = 0; i < size; ++i) {
        breaks += bytes[i] == '\n';
        carriage = carriage || bytes[i] == '\r';
    }
    return carriage ? withLoneCarriageReturns(breaks, bytes, size, next) : breaks;
}

#if defined(__SSE2__)
// The 16-byte blocks whose line feeds a byte of a counter holds before it is summed: with
// the last block read again, no byte counts past 255.
constexpr std::size_t kBlocksPerSum = 254;
static_assert(kBlocksPerSum + 1 <= 255, "a byte counts up to 255");

__m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// From kCounted + 16 - n: n bytes of all ones, then zeros; what masks off the first n bytes
// of a block read again.
const unsigned char kCounted[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The line feeds in bytes[from, size) (size - from >= 16, at most kBlocksPerSum blocks and
// a part of one), and whether there is a carriage return among them, 16 bytes at a time
// with no branch: each line feed takes one off a byte of a counter (a compare gives -1).
// The last 16 bytes are read again with those counted before masked off (to 0, neither a
// line feed nor a carriage return).
#if defined(__GNUC__)
__attribute__((always_inline))  // in the loop of breaksBy16(), with no call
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

// withLoneCarriageReturns() 16 bytes at a time: a block's carriage returns that the block a
// byte on has no line feed at, counted as feedsIn() counts line feeds, up to the last byte,
// which `next` follows. The last block, ending just before it, is read again with those
// counted masked off.
long lonesInBlocks(long feeds, const char* bytes, std::size_t size, int next) {
    if (size <= 16) return withLoneCarriageReturns(feeds, bytes, size, next);
    const __m128i feed = _mm_set1_epi8('\n'), carriage = _mm_set1_epi8('\r');
    auto lonesAt = [&](const char* at) {
        return _mm_andnot_si128(_mm_cmpeq_epi8(load(at + 1), feed),
                                _mm_cmpeq_epi8(load(at), carriage));
    };
    long breaks = feeds;
    const std::size_t blocksEnd = size - 16;  // each block starts before it
    std::size_t i = 0;
    for (bool done = false; !done;) {
        __m128i counts = _mm_setzero_si128();
        const std::size_t stop = std::min(blocksEnd, i + kBlocksPerSum * 16);
        for (; i < stop; i += 16) counts = _mm_sub_epi8(counts, lonesAt(bytes + i));
        done = i >= blocksEnd;
        if (done && i < size - 1) {
            const std::size_t last = size - 17, counted = i - last;
            counts = _mm_sub_epi8(
                counts,
                _mm_andnot_si128(load(reinterpret_cast<const char*>(kCounted) + 16 - counted),
                                 lonesAt(bytes + last)));
        }
        const __m128i halves = _mm_sad_epu8(counts, _mm_setzero_si128());
        breaks += _mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_srli_si128(halves, 8));
    }
    return breaks + (bytes[size - 1] == '\r' && next != '\n');
}

// withLoneCarriageReturns() for the wider ways. A unit of a log whose lines end CR LF holds
// one carriage return, found at once; one whose every field ends a line holds one a field.
// The first two are looked for one by one, those after them 16 bytes at a time.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
long
lonesOf(long feeds, const char* bytes, std::size_t size, int next) {
    const char* const end = bytes + size;
    const char* at = bytes;
    for (int found = 0; found < 2; ++found) {
        const char* cr =
            static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
        if (cr == nullptr) return feeds;
        const int after = cr + 1 < end ? static_cast<unsigned char>(cr[1]) : next;
        feeds += after != '\n';
        at = cr + 1;
    }
    return lonesInBlocks(feeds, at, static_cast<std::size_t>(end - at), next);
}

// The line breaks in bytes[0, size) 16 bytes at a time (a byte at a time under 16). Only
// bytes that hold a carriage return are searched again for those no line feed follows.
long breaksBy16(const char* bytes, std::size_t size, int next) {
    if (size < 16) return breaksByByte(bytes, size, next);
    __m128i carriages = _mm_setzero_si128();
    long feeds = 0;
    std::size_t from = 0;
    for (; size - from > kBlocksPerSum * 16 + 16; from += kBlocksPerSum * 16)
        feeds += feedsIn(bytes, from, from + kBlocksPerSum * 16, carriages);
    feeds += feedsIn(bytes, from, size, carriages);
    return _mm_movemask_epi8(carriages) != 0 ? lonesOf(feeds, bytes, size, next) : feeds;
}
#else
// withLoneCarriageReturns() for the wider ways.
inline long lonesOf(long feeds, const char* bytes, std::size_t size, int next) {
    return withLoneCarriageReturns(feeds, bytes, size, next);
}
long breaksBy16(const char* bytes, std::size_t size, int next) {
    return breaksByByte(bytes, size, next);
}
#endif

#if defined(ORLIX_ADIF_AVX2)
// As for 16 bytes: the 32-byte blocks a byte of a counter holds before it is summed, the
// last block read again.
constexpr std::size_t kWideBlocksPerSum = 254;
static_assert(kWideBlocksPerSum + 1 <= 255, "a byte counts up to 255");
constexpr std::size_t kWide = 32;

__attribute__((target("avx2"), always_inline)) inline __m256i loadWide(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The line feeds in bytes[0, size) (32 <= size <= kWideBlocksPerSum * 32 + 32), and
// whether there is a carriage return among them, as feedsIn() counts them: a unit is a
// few hundred bytes, where one block a turn into one counter costs least. Nothing but the
// counters is kept in vector registers, so that no vector is spilled to the stack (which a
// 64-bit Windows build would not align).
__attribute__((target("avx2"), always_inline)) inline long wideFeedsIn(const char* bytes,
                                                                       std::size_t size,
                                                                       __m256i& carriages) {
    const __m256i feed = _mm256_set1_epi8('\n'), carriage = _mm256_set1_epi8('\r');
    // The bytes past the last whole block first: the last 32 read with those before them
    // masked off. From `kept` on: 32 - kept bytes to mask off, then `kept` to keep.
    static const unsigned char kKept[2 * kWide] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::size_t kept = size % kWide;
    const __m256i tail = _mm256_and_si256(loadWide(reinterpret_cast<const char*>(kKept) + kept),
                                          loadWide(bytes + size - kWide));
    __m256i counts = _mm256_cmpeq_epi8(tail, feed);
    carriages = _mm256_or_si256(carriages, _mm256_cmpeq_epi8(tail, carriage));
    const char* const end = bytes + (size - kept);
    for (const char* at = bytes; at != end; at += kWide) {
        const __m256i block = loadWide(at);
        counts = _mm256_add_epi8(_mm256_cmpeq_epi8(block, feed), counts);
        carriages = _mm256_or_si256(carriages, _mm256_cmpeq_epi8(block, carriage));
    }
    counts = _mm256_sub_epi8(_mm256_setzero_si256(), counts);
    const __m256i quarters = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
    return _mm_cvtsi128_si32(_mm_add_epi64(halves, _mm_unpackhi_epi64(halves, halves)));
}

// The most bytes wideFeedsIn() counts at once.
constexpr std::size_t kWideMost = kWideBlocksPerSum * kWide + kWide;

// As breaksBy32(), for more than kWideMost bytes: kWideBlocksPerSum blocks at a time.
__attribute__((target("avx2"), noinline)) long manyBreaksBy32(const char* bytes, std::size_t size,
                                                              int next) {
    __m256i carriages = _mm256_setzero_si256();
    long feeds = 0;
    std::size_t from = 0;
    for (; size - from > kWideMost; from += kWideBlocksPerSum * kWide)
        feeds += wideFeedsIn(bytes + from, kWideBlocksPerSum * kWide, carriages);
    feeds += wideFeedsIn(bytes + from, size - from, carriages);
    return _mm256_testz_si256(carriages, carriages) == 0 ? lonesOf(feeds, bytes, size, next)
                                                         : feeds;
}

// The line breaks in bytes[0, size) 32 bytes at a time (as breaksBy16() under 32). Only
// bytes that hold a carriage return are searched again for those no line feed follows.
__attribute__((target("avx2"))) long breaksBy32(const char* bytes, std::size_t size, int next) {
    if (size < kWide) return breaksBy16(bytes, size, next);
    if (size > kWideMost) return manyBreaksBy32(bytes, size, next);
    __m256i carriages = _mm256_setzero_si256();
    const long feeds = wideFeedsIn(bytes, size, carriages);
    return _mm256_testz_si256(carriages, carriages) == 0 ? lonesOf(feeds, bytes, size, next)
                                                         : feeds;
}

bool hasAvx2() {
    __builtin_cpu_init();  // lineBreaks() may be called before the constructors that do it
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

// The ways, the one to take last.
const detail::LineBreakWay kWays[] = {
    {"a byte at a time", breaksByByte},
#if defined(__SSE2__)
    {"16 bytes at a time", breaksBy16},
#endif
#if defined(ORLIX_ADIF_AVX2)
    {"32 bytes at a time", breaksBy32},
#endif
};
constexpr std::size_t kWayCount = sizeof kWays / sizeof kWays[0];

std::size_t usableWays() {
#if defined(ORLIX_ADIF_AVX2)
    if (!hasAvx2()) return kWayCount - 1;
#endif
    return kWayCount;
}

// The way taken: until the first count, one that chooses it and counts.
long chooseAndCount(const char* bytes, std::size_t size, int next);
std::atomic<detail::CountLineBreaks> chosen{chooseAndCount};

long chooseAndCount(const char* bytes, std::size_t size, int next) {
    const detail::CountLineBreaks way = kWays[usableWays() - 1].count;
    chosen.store(way, std::memory_order_relaxed);
    return way(bytes, size, next);
}

}  // namespace

const detail::LineBreakWay* detail::lineBreakWays(std::size_t& count) {
    count = usableWays();
    return kWays;
}

long lineBreaks(const char* bytes, std::size_t size, int next) {
    return chosen.load(std::memory_order_relaxed)(bytes, size, next);
}

}  // namespace adif
