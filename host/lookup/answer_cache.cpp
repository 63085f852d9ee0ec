#include "answer_cache.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "large_pages.hpp"

namespace callbookhost {
namespace {

// A value's header in an entry: its field, then its length as a tagged field and where
// its data starts in that, 4 bytes each.
constexpr std::size_t kValueHeader = 9;
// The table's share of the limit: a slot for every 64 bytes, so that it is at most half
// full when the arena is (an entry takes well over 128 bytes).
constexpr std::size_t kBytesPerSlot = 64;
static_assert(sizeof(std::uint64_t) * 8 <= kBytesPerSlot, "the table takes an eighth at most");
// The arena's pages are asked for a large page's worth at a time, once the entries come
// within a few entries' worth of the stretch or, in a cache that has grown, a stretch ahead.
constexpr std::size_t kPrepareStretch = std::size_t{2} << 20;
constexpr std::size_t kPrepareMargin = std::size_t{64} << 10;
static_assert(kPrepareMargin < kPrepareStretch, "a stretch is asked for before it is reached");

void prefetch(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

template <typename T>
T readAt(const char* arena, std::size_t& at) {
    T value;
    std::memcpy(&value, arena + at, sizeof value);
    at += sizeof value;
    return value;
}

template <typename T>
void writeAt(char* arena, std::size_t& at, T value) {
    std::memcpy(arena + at, &value, sizeof value);
    at += sizeof value;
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

}  // namespace

AnswerCache::AnswerCache(std::size_t limit)
    : limit_(limit),
      slots_(new std::atomic<std::uint64_t>[slotCountFor(limit)]),
      slotCount_(slotCountFor(limit)) {
    // The table and the arena are read at random places, a log's callsigns coming in no
    // order: on large pages, their pages are found with far fewer misses.
    const std::size_t table = slotCount_ * sizeof(std::uint64_t);
    preferLargePages(slots_.get(), table);
    for (std::size_t i = 0; i < slotCount_; ++i) slots_[i].store(0, std::memory_order_relaxed);
    arenaSize_ = limit_ > table ? std::min<std::size_t>(limit_ - table, UINT32_MAX) : 0;
    // Not written: the system gives the arena pages only as entries are written.
    arena_.reset(new char[arenaSize_]);
    preferLargePages(arena_.get(), arenaSize_);
}

std::uint64_t AnswerCache::hashOf(std::string_view call) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : call) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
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
    const std::size_t entry = static_cast<std::uint32_t>(slot) - 1;
    const std::size_t end = std::min<std::size_t>(arenaSize_, entry + 256);
    for (std::size_t at = entry; at < end; at += 64) prefetch(arena_.get() + at);
}

namespace {

// The answer of the entry whose result is at arena[at].
void readAnswer(const char* arena, std::size_t at, AnswerCache::Answer& answer) {
    answer.result = static_cast<signed char>(arena[at++]);
    answer.count = static_cast<unsigned char>(arena[at++]);
    std::size_t text = at + answer.count * kValueHeader;
    for (std::size_t v = 0; v < answer.count; ++v) {
        adif::FillValue& value = answer.values[v];
        value.slot = static_cast<unsigned char>(arena[at++]);
        const auto length = readAt<std::uint32_t>(arena, at);
        const auto data = readAt<std::uint32_t>(arena, at);
        value.tagged = std::string_view(arena + text + 1, length);
        value.value = value.tagged.substr(data);
        value.blanksAround = true;
        text += 1 + length;
    }
}

// " <NAME:" for each station field, copied 16 bytes at a time when it fits.
constexpr std::size_t kOpeningCopy = 16;
struct Openings {
    char text[kStationFieldCount][station_detail::kLongestName + 4] = {};
    std::size_t size[kStationFieldCount] = {};
    constexpr Openings() {
        for (int row = 0; row < kStationFieldCount; ++row) {
            std::size_t at = 0;
            text[row][at++] = ' ';
            text[row][at++] = '<';
            for (const char* c = kStationFields[row].adifName; *c != '\0'; ++c)
                text[row][at++] = *c;
            text[row][at++] = ':';
            size[row] = at;
        }
    }
};
constexpr Openings kOpenings;
static_assert(sizeof kOpenings.text[0] >= kOpeningCopy, "an opening is copied 16 bytes at once");

// The decimal digits of `number` at `at`; their count.
std::size_t putDigits(char* at, std::size_t number) {
    if (number < 10) {
        at[0] = static_cast<char>('0' + number);
        return 1;
    }
    if (number < 100) {
        at[0] = static_cast<char>('0' + number / 10);
        at[1] = static_cast<char>('0' + number % 10);
        return 2;
    }
    return static_cast<std::size_t>(std::to_chars(at, at + 24, number).ptr - at);
}

}  // namespace

bool AnswerCache::find(std::string_view call, std::uint64_t hash, Answer& answer) const {
    const std::size_t mask = slotCount_ - 1;
    const auto high = static_cast<std::uint32_t>(hash >> 32);
    const char* const arena = arena_.get();
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i].load(std::memory_order_acquire);
        if (slot == 0) return false;
        if (static_cast<std::uint32_t>(slot >> 32) != high) continue;
        std::size_t at = static_cast<std::uint32_t>(slot) - 1;
        const auto keyLength = readAt<std::uint16_t>(arena, at);
        if (std::string_view(arena + at, keyLength) != call) continue;
        readAnswer(arena, at + keyLength, answer);
        return true;
    }
}

void AnswerCache::Entry::make(std::string_view call, int result, const StationView* values,
                              std::size_t count) {
    // Key length, key, result, count, the headers, each field after a blank, a last blank;
    // a field's LENGTH takes 20 digits at most. A callsign too long to keep is left out.
    keepable_ = call.size() <= 0xFFFF && count <= kStationFieldCount;
    if (!keepable_) call = {};
    count = std::min<std::size_t>(count, kStationFieldCount);
    std::size_t most = 5 + call.size() + count * kValueHeader + kOpeningCopy;
    for (std::size_t v = 0; v < count; ++v)
        most +=
            kOpenings.size[static_cast<std::size_t>(values[v].field)] + 22 + values[v].value.size();
    if (most > capacity_) {
        capacity_ = std::max(most, 2 * capacity_);
        bytes_.reset(new char[capacity_]);
    }

    char* const bytes = bytes_.get();
    std::size_t at = 0;
    writeAt(bytes, at, static_cast<std::uint16_t>(call.size()));
    copyTo(bytes + at, call);
    at += call.size();
    answerAt_ = at;
    bytes[at++] = static_cast<char>(result);
    bytes[at++] = static_cast<char>(count);
    std::size_t text = at + count * kValueHeader;
    for (std::size_t v = 0; v < count; ++v) {
        const auto row = static_cast<std::size_t>(values[v].field);
        const std::string_view value = values[v].value;
        // " <NAME:LENGTH>DATA"
        const std::size_t opening = kOpenings.size[row];
        if (opening <= kOpeningCopy)
            std::memcpy(bytes + text, kOpenings.text[row], kOpeningCopy);
        else
            std::memcpy(bytes + text, kOpenings.text[row], opening);
        const std::size_t tag = text + 1;
        text += opening;
        text += putDigits(bytes + text, value.size());
        bytes[text++] = '>';
        const std::size_t data = text;
        copyTo(bytes + text, value);
        text += value.size();
        bytes[at++] = static_cast<char>(row);
        writeAt(bytes, at, static_cast<std::uint32_t>(text - tag));
        writeAt(bytes, at, static_cast<std::uint32_t>(data - tag));
    }
    bytes[text++] = ' ';
    size_ = text;
}

void AnswerCache::Entry::answer(Answer& answer) const {
    readAnswer(bytes_.get(), answerAt_, answer);
}

bool AnswerCache::insert(const Entry& entry, std::uint64_t hash) {
    const std::size_t at = used_.load(std::memory_order_relaxed);
    if (!entry.keepable_ || at + entry.size_ > arenaSize_ || (count_ + 1) * 2 > slotCount_)
        return false;
    std::memcpy(arena_.get() + at, entry.bytes_.get(), entry.size_);
    used_.store(at + entry.size_, std::memory_order_relaxed);

    const std::size_t mask = slotCount_ - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & mask;
    // Released: a thread that sees the slot sees the entry written.
    slots_[i].store((hash >> 32) << 32 | static_cast<std::uint32_t>(at + 1),
                    std::memory_order_release);
    ++count_;
    return true;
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
            prepareToWrite(arena_.get() + ready, next - ready);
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
