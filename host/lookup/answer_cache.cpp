#include "answer_cache.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace callbookhost {
namespace {

// A value's header in an entry: its field, then its length as a tagged field and where
// its data starts in that, 4 bytes each.
constexpr std::size_t kValueHeader = 9;
// The table's share of the limit: a slot for every 64 bytes, so that it is at most half
// full when the arena is (an entry takes well over 128 bytes).
constexpr std::size_t kBytesPerSlot = 64;
static_assert(sizeof(std::uint64_t) * 8 <= kBytesPerSlot, "the table takes an eighth at most");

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
    for (std::size_t i = 0; i < slotCount_; ++i) slots_[i].store(0, std::memory_order_relaxed);
    const std::size_t table = slotCount_ * sizeof(std::uint64_t);
    arenaSize_ = limit_ > table ? std::min<std::size_t>(limit_ - table, UINT32_MAX) : 0;
    // Not written: the system gives the arena pages only as entries are written.
    arena_.reset(new char[arenaSize_]);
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
        at += keyLength;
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
        return true;
    }
}

bool AnswerCache::insert(std::string_view call, int result,
                         const std::vector<StationValue>& values) {
    if (call.size() > 0xFFFF) return false;
    // Key length, key, result, count, the headers, each field after a blank, a last blank.
    char digits[kStationFieldCount][24];
    std::string_view lengths[kStationFieldCount], names[kStationFieldCount];
    std::size_t entrySize = 5 + call.size() + values.size() * kValueHeader;
    for (std::size_t v = 0; v < values.size() && v < kStationFieldCount; ++v) {
        const std::string_view value = values[v].value;
        const auto written = std::to_chars(digits[v], digits[v] + 24, value.size()).ptr;
        lengths[v] = std::string_view(digits[v], static_cast<std::size_t>(written - digits[v]));
        names[v] = adifName(values[v].field);
        entrySize += 4 + names[v].size() + lengths[v].size() + value.size();
    }
    if (values.size() > kStationFieldCount || used_ + entrySize > arenaSize_ ||
        (count_ + 1) * 2 > slotCount_)
        return false;

    char* const arena = arena_.get();
    const std::size_t entry = used_;
    std::size_t at = entry;
    writeAt(arena, at, static_cast<std::uint16_t>(call.size()));
    std::memcpy(arena + at, call.data(), call.size());
    at += call.size();
    arena[at++] = static_cast<char>(result);
    arena[at++] = static_cast<char>(values.size());
    std::size_t text = at + values.size() * kValueHeader;
    auto put = [&](std::string_view bytes) {
        std::memcpy(arena + text, bytes.data(), bytes.size());
        text += bytes.size();
    };
    for (std::size_t v = 0; v < values.size(); ++v) {
        const std::string_view name = names[v], value = values[v].value;
        const auto data = static_cast<std::uint32_t>(name.size() + lengths[v].size() + 3);
        arena[at++] = static_cast<char>(values[v].field);
        writeAt(arena, at, static_cast<std::uint32_t>(data + value.size()));
        writeAt(arena, at, data);
        // " <NAME:LENGTH>DATA"
        arena[text++] = ' ';
        arena[text++] = '<';
        put(name);
        arena[text++] = ':';
        put(lengths[v]);
        arena[text++] = '>';
        put(value);
    }
    arena[text++] = ' ';
    used_ = text;

    const std::uint64_t hash = hashOf(call);
    const std::size_t mask = slotCount_ - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & mask;
    // Released: a thread that sees the slot sees the entry written.
    slots_[i].store((hash >> 32) << 32 | static_cast<std::uint32_t>(entry + 1),
                    std::memory_order_release);
    ++count_;
    return true;
}

}  // namespace callbookhost
