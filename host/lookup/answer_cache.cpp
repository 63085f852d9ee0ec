#include "answer_cache.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "OrlixCallBook.h"
#include "large_pages.hpp"

namespace callbookhost {
namespace {

// An entry, at an offset the table's slot gives:
//   the callsign's length (2 bytes) and the callsign;
//   the result (1 byte), the count of values (1 byte) and the bytes of their text (4 bytes);
//   the values as adif::FillValues views them: a head of 4 bytes for each value (its slot,
//   where its data starts past its tag, and the length of its tagged field), then the values
//   as text, " <NAME:LENGTH>DATA" each, one after another, and a last blank.
using adif::FillValues;
constexpr std::size_t kValueHead = FillValues::kHeadSize;
static_assert(kStationFieldCount <= (1u << FillValues::kSlotBits), "a field's slot fits its bits");
// "<NAME:" and, for any LENGTH, at most 20 digits and the '>'.
static_assert(station_detail::kLongestName + 2 + 20 + 1 < FillValues::kLongData,
              "where the data starts fits its bits");
// A longer tagged field is given from an entry, not kept.
constexpr std::size_t kLongestTagged = FillValues::kLongTagged;
// The callsign's length; the result, the count (with kWarned) and the text's size.
constexpr std::size_t kKeyHead = 2, kAnswerHead = 6;
constexpr unsigned kWarned = 0x80;
static_assert(kStationFieldCount < kWarned, "the count leaves the top bit for the warning");
constexpr std::size_t kLongestKey = 0xFFFF;
// The table's share of the limit: a slot for every 64 bytes, so that it is at most half
// full when the arena is (an entry takes well over 128 bytes).
constexpr std::size_t kBytesPerSlot = 64;
static_assert(sizeof(std::uint64_t) * 8 <= kBytesPerSlot, "the table takes an eighth at most");
// The arena's pages are asked for a large page's worth at a time, once the entries come
// within a few entries' worth of the stretch or, in a cache that has grown, a stretch ahead.
constexpr std::size_t kPrepareStretch = std::size_t{2} << 20;
static_assert(AnswerCache::kPrepareMargin < kPrepareStretch,
              "a stretch is asked for before it is reached");

// The bytes of an entry prefetched from its start, a cache line at a time.
constexpr std::size_t kPrefetched = 256, kLine = 64;
static_assert(kPrefetched % kLine == 0, "whole lines");

void prefetch(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

std::uint64_t load64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint32_t load32(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint16_t load16(const char* at) {
    std::uint16_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The `size` bytes at `text` as one word, read without going past them: whole for 8 or
// fewer (the first 4 and the last 4, or three single bytes, for fewer), for more the last 8.
std::uint64_t lastWord(const char* text, std::size_t size) {
    if (size >= 8) return load64(text + size - 8);
    if (size >= 4) return load32(text) | std::uint64_t{load32(text + size - 4)} << 32;
    if (size == 0) return 0;
    return static_cast<unsigned char>(text[0]) |
           std::uint64_t{static_cast<unsigned char>(text[size / 2])} << 8 |
           std::uint64_t{static_cast<unsigned char>(text[size - 1])} << 16;
}

// Whether the `size` bytes at `a` and at `b` are the same; a callsign of 16 bytes or fewer,
// as most are, compared as two words at most.
bool sameBytes(const char* a, const char* b, std::size_t size) {
    if (size > 16) return std::memcmp(a, b, size) == 0;
    if (size > 8 && load64(a) != load64(b)) return false;
    return lastWord(a, size) == lastWord(b, size);
}

// `bytes` copied to `at`; nothing for none, which may view nothing at all.
void copyTo(char* at, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
}

std::size_t slotCountFor(std::size_t limit) {
    std::size_t count = 1024;
    while (count * 2 * kBytesPerSlot <= limit) count *= 2;
    return count;
}

// The answer of the entry whose result is at `at`: a view of its values, as they stand.
void readAnswer(const char* at, AnswerCache::Answer& answer) {
    answer.result = static_cast<signed char>(at[0]);
    answer.count = static_cast<unsigned char>(at[1]) & (kWarned - 1);
    answer.warned = (static_cast<unsigned char>(at[1]) & kWarned) != 0;
    answer.values.size = load32(at + 2);
    answer.values.heads = at + kAnswerHead;
    answer.values.text = answer.values.heads + answer.count * kValueHead + 1;
}

// `count` items in a block of their own, with `past` more after them that are never written,
// kept in `memory`: where the system gives large pages and the items fill one or more, the
// first starts where one does (the block is taken a large page larger; the memory around
// the items is never written, so the system gives it no pages), and the items are on them.
template <typename T>
T* onLargePages(std::unique_ptr<T[]>& memory, std::size_t count, std::size_t past) {
    const std::size_t size = count * sizeof(T), align = largePageAlignment();
    const std::size_t spare = size >= align && align > 1 ? align / sizeof(T) : 0;
    memory.reset(new T[count + past + spare]);
    T* items = memory.get();
    if (spare != 0) {
        const auto start = reinterpret_cast<std::uintptr_t>(items);
        items += (align - start % align) % align / sizeof(T);
    }
    preferLargePages(items, size);
    return items;
}

}  // namespace

AnswerCache::AnswerCache(std::size_t limit) : limit_(limit), slotCount_(slotCountFor(limit)) {
    // The table and the arena are read at random places, a log's callsigns coming in no
    // order: on large pages, their pages are found with far fewer misses.
    const std::size_t table = slotCount_ * sizeof(std::uint64_t);
    slots_ = onLargePages(slotMemory_, slotCount_, 0);
    for (std::size_t i = 0; i < slotCount_; ++i) slots_[i].store(0, std::memory_order_relaxed);
    arenaSize_ = limit_ > table ? std::min<std::size_t>(limit_ - table, UINT32_MAX) : 0;
    // Not written: the system gives the arena pages only as entries are written.
    arena_ = onLargePages(arenaMemory_, arenaSize_, kPrefetched);  // past it, room to prefetch
}

std::uint64_t AnswerCache::hashOf(std::string_view call) {
    // Eight bytes at a time, each word mixed in by a multiplication and a shift (both
    // invertible); the last word holds the bytes left, and the length tells apart the
    // callsigns whose words are the same.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull, kFinal = 0xFF51AFD7ED558CCDull;
    const char* const text = call.data();
    const std::size_t size = call.size();
    std::uint64_t hash = 0x243F6A8885A308D3ull ^ size;
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        hash = (hash ^ load64(text + at)) * kMultiplier;
        hash ^= hash >> 29;
    }
    hash = (hash ^ lastWord(text, size)) * kMultiplier;
    hash ^= hash >> 32;
    hash *= kFinal;
    return hash ^ (hash >> 29);
}

void AnswerCache::prefetchSlot(std::uint64_t hash) const {
    prefetch(&slots_[static_cast<std::size_t>(hash) & (slotCount_ - 1)]);
}

void AnswerCache::prefetchEntry(std::uint64_t hash) const {
    const std::uint64_t slot =
        slots_[static_cast<std::size_t>(hash) & (slotCount_ - 1)].load(std::memory_order_relaxed);
    if (slot == 0 ||
        static_cast<std::uint32_t>(slot >> 32) != static_cast<std::uint32_t>(hash >> 32))
        return;
    // An entry with a record's worth of station fields spans a few cache lines.
    const char* const entry = arena_ + (static_cast<std::uint32_t>(slot) - 1);
    for (std::size_t at = 0; at < kPrefetched; at += kLine) prefetch(entry + at);
}

bool AnswerCache::find(std::string_view call, std::uint64_t hash, Answer& answer) const {
    const std::size_t mask = slotCount_ - 1;
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    const char* const arena = arena_;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i].load(std::memory_order_acquire);
        if (slot == 0) return false;
        if (static_cast<std::uint32_t>(slot >> 32) != high) continue;
        const char* const entry = arena + (static_cast<std::uint32_t>(slot) - 1);
        const std::size_t keyLength = load16(entry);
        if (keyLength != call.size() || !sameBytes(entry + kKeyHead, call.data(), keyLength))
            continue;
        readAnswer(entry + kKeyHead + keyLength, answer);
        return true;
    }
}

std::size_t AnswerCache::Entry::begin(std::string_view call) {
    // Room before the text for the longest head: the callsign's, the answer's and one
    // value's for each field. A callsign too long to keep is left out.
    keepable_ = call.size() <= kLongestKey;
    return kKeyHead + (keepable_ ? call.size() : 0) + kAnswerHead + kStationFieldCount * kValueHead;
}

void AnswerCache::Entry::finish(std::string_view call, int result, std::size_t end) {
    if (!keepable_) call = {};
    const std::size_t text = kKeyHead + call.size() + kAnswerHead + kStationFieldCount * kValueHead;
    start_ = text - (kKeyHead + call.size() + kAnswerHead + count_ * kValueHead);
    size_ = end - start_;
    char* at = bytes_.data() + start_;
    const auto keyLength = static_cast<std::uint16_t>(call.size());
    std::memcpy(at, &keyLength, sizeof keyLength);
    copyTo(at + kKeyHead, call);
    at += kKeyHead + call.size();
    *at++ = static_cast<char>(result);
    const bool warned = leftOut_ || result == LookupNoContext || result == LookupBufferTooSmall;
    *at++ = static_cast<char>(count_ | (warned ? kWarned : 0));
    // The text past its first blank; an entry too long for its 32 bits is not kept.
    const std::size_t textSize = end - text - 1;
    if (textSize != static_cast<std::uint32_t>(textSize)) keepable_ = false;
    const auto size32 = static_cast<std::uint32_t>(textSize);
    std::memcpy(at, &size32, sizeof size32);
    at += sizeof size32;
    // A field too long for its head: the answer is given from here, and not kept. Where its
    // data starts always fits its bits.
    bool fits = true;
    for (std::size_t v = 0; v < count_; ++v, at += kValueHead) {
        const StationSpan& span = spans_[v];
        const std::size_t length = span.end - span.tag;
        fits = fits && length <= kLongestTagged;
        const std::uint32_t word =
            FillValues::head(static_cast<int>(span.field), span.data - span.tag, length);
        std::memcpy(at, &word, sizeof word);
    }
    keepable_ = keepable_ && fits;
}

void AnswerCache::Entry::make(std::string_view call, int result, const StationView* values,
                              std::size_t count) {
    leftOut_ = false;
    made(call, result, values, count);
}

void AnswerCache::Entry::made(std::string_view call, int result, const StationView* values,
                              std::size_t count) {
    count_ = std::min<std::size_t>(count, kStationFieldCount);
    std::size_t at = begin(call);
    std::size_t most = at + 1;
    for (std::size_t v = 0; v < count_; ++v) most += kFieldOpeningMost + values[v].value.size();
    if (bytes_.size() < most) bytes_.resize(most);
    char* const bytes = bytes_.data();
    for (std::size_t v = 0; v < count_; ++v) {
        const std::string_view value = values[v].value;
        const std::size_t tag = at + 1;
        at += putFieldOpening(bytes + at, values[v].field, value.size());
        const std::size_t data = at;
        copyTo(bytes + at, value);
        at += value.size();
        spans_[v] = {values[v].field, tag, data, at};
    }
    bytes[at++] = ' ';
    finish(call, result, at);
    if (count > kStationFieldCount) keepable_ = false;
}

void AnswerCache::Entry::make(std::string_view call, int result, const char* record,
                              std::size_t size, StationViews& views,
                              std::vector<StationProblem>& problems) {
    problems.clear();
    leftOut_ = false;
    const std::size_t end = writeStationFields(record, size, bytes_, begin(call), spans_, count_);
    if (end != std::string_view::npos) {
        finish(call, result, end);
        return;
    }
    // A field left out: the views tell why, and the entry is made of those given.
    views.make(record, size, problems);
    leftOut_ = !problems.empty();
    made(call, result, views.begin(), views.size());
}

void AnswerCache::Entry::answer(Answer& answer) const {
    if (bytes_.empty()) {  // none made yet: no values
        answer = Answer{};
        return;
    }
    const char* const entry = bytes_.data() + start_;
    readAnswer(entry + kKeyHead + load16(entry), answer);
    // The text's size as it is, even past 32 bits.
    answer.values.size = static_cast<std::size_t>(entry + size_ - answer.values.text);
}

std::size_t AnswerCache::take(Room& room, std::size_t size) {
    if (room.end - room.at < size) {
        // What is left of the room is given up: a stretch at a time, or near the arena's
        // end no more than the entry.
        std::size_t used = used_.load(std::memory_order_relaxed);
        for (;;) {
            if (size > arenaSize_ - used) return SIZE_MAX;
            const std::size_t stretch = std::min(std::max(size, kRoomStretch), arenaSize_ - used);
            if (used_.compare_exchange_weak(used, used + stretch, std::memory_order_relaxed)) {
                room = {used, used + stretch};
                break;
            }
        }
    }
    const std::size_t at = room.at;
    room.at += size;
    return at;
}

bool AnswerCache::insert(const Entry& entry, std::uint64_t hash, Room& room) {
    if (!entry.keepable_) return false;
    // A slot for it first, so that no room is taken for an entry the table cannot show.
    std::size_t count = count_.load(std::memory_order_relaxed);
    do {
        if ((count + 1) * 2 > slotCount_) return false;
    } while (!count_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
    const std::size_t at = take(room, entry.size_);
    if (at == SIZE_MAX) {
        count_.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    std::memcpy(arena_ + at, entry.bytes_.data() + entry.start_, entry.size_);

    // Released: a thread that sees the slot sees the entry written. The table is at most
    // half full, so an empty slot is always found.
    const std::uint64_t shown = (hash >> 32) << 32 | static_cast<std::uint32_t>(at + 1);
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        std::uint64_t empty = 0;
        if (slots_[i].load(std::memory_order_relaxed) == 0 &&
            slots_[i].compare_exchange_strong(empty, shown, std::memory_order_release,
                                              std::memory_order_relaxed))
            return true;
    }
}

void AnswerCache::prepareAhead() {
    // The stretches ahead of the entries are asked for as far as the entries already
    // take, up to a stretch: a cache that has grown past a stretch keeps one stretch ready
    // ahead, while a small one asks for no more than it is likely to take. Giving a stretch
    // its pages takes a while, in which the entries go on.
    const std::size_t used = used_.load(std::memory_order_relaxed);
    const std::size_t want =
        std::min(arenaSize_, used + std::min(used, kPrepareStretch) + kPrepareMargin);
    std::size_t ready = prepared_.load(std::memory_order_relaxed);
    while (ready < want) {
        const std::size_t next = std::min(arenaSize_, ready + kPrepareStretch);
        if (prepared_.compare_exchange_weak(ready, next, std::memory_order_relaxed)) {
            prepareToWrite(arena_ + ready, next - ready);
            ready = next;
        }
    }
}

bool AnswerCache::insert(std::string_view call, int result,
                         const std::vector<StationValue>& values) {
    if (values.size() > kStationFieldCount) return false;
    StationView views[kStationFieldCount];
    for (std::size_t v = 0; v < values.size(); ++v) views[v] = {values[v].field, values[v].value};
    Entry entry;
    entry.make(call, result, views, values.size());
    return insert(entry, hashOf(call));
}

}  // namespace callbookhost
