#include "answer_cache.hpp"

#include <algorithm>
#include <cstring>

namespace callbookhost {
namespace {

constexpr std::size_t kFirstSlots = 1024;
// A value's header in an entry: its field, then its length as a tagged field and where
// its data starts in that, 4 bytes each.
constexpr std::size_t kValueHeader = 9;

void prefetch(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

template <typename T>
T readAt(const std::string& arena, std::size_t& at) {
    T value;
    std::memcpy(&value, arena.data() + at, sizeof value);
    at += sizeof value;
    return value;
}

template <typename T>
void append(std::string& arena, T value) {
    arena.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

AnswerCache::AnswerCache(std::size_t limit) : limit_(limit), slots_(kFirstSlots) {
    // All the arena may ever hold, set aside at once: the system gives memory to the
    // pages as they are written, and the arena is never copied to grow, which would hold
    // the old and the new block at the same time.
    arena_.reserve(limit);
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
    prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
}

void AnswerCache::prefetchEntry(std::uint64_t hash) const {
    const Slot& slot = slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)];
    if (slot.entry == 0 || slot.hash != hash) return;
    // An entry with a record's worth of station fields spans a few cache lines.
    const std::size_t end = std::min<std::size_t>(arena_.size(), slot.entry - 1 + 256);
    for (std::size_t at = slot.entry - 1; at < end; at += 64) prefetch(arena_.data() + at);
}

bool AnswerCache::find(std::string_view call, std::uint64_t hash, Answer& answer) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == 0) return false;
        if (slot.hash != hash) continue;
        std::size_t at = slot.entry - 1;
        const auto keyLength = readAt<std::uint16_t>(arena_, at);
        if (std::string_view(arena_.data() + at, keyLength) != call) continue;
        at += keyLength;
        answer.result = static_cast<signed char>(arena_[at++]);
        answer.count = static_cast<unsigned char>(arena_[at++]);
        std::size_t text = at + answer.count * kValueHeader;
        for (std::size_t v = 0; v < answer.count; ++v) {
            StationView& value = answer.values[v];
            value.field = static_cast<StationField>(arena_[at++]);
            const auto length = readAt<std::uint32_t>(arena_, at);
            const auto data = readAt<std::uint32_t>(arena_, at);
            value.tagged = std::string_view(arena_.data() + text + 1, length);
            value.value = value.tagged.substr(data);
            value.blanksAround = true;
            text += 1 + length;
        }
        return true;
    }
}

void AnswerCache::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0) continue;
        std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
        while (slots_[i].entry != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void AnswerCache::insert(std::string_view call, int result,
                         const std::vector<StationValue>& values) {
    if (call.size() > 0xFFFF) return;         // not worth keeping
    std::size_t entrySize = 5 + call.size();  // key length, key, result, count, last blank
    for (const StationValue& value : values) entrySize += kValueHeader + 25 + value.value.size();
    if (arena_.size() + entrySize + slots_.size() * sizeof(Slot) > limit_) {
        arena_.clear();
        slots_.assign(kFirstSlots, Slot{});
        count_ = 0;
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();

    const std::size_t entry = arena_.size();
    append(arena_, static_cast<std::uint16_t>(call.size()));
    arena_.append(call);
    arena_ += static_cast<char>(result);
    arena_ += static_cast<char>(values.size());
    // The headers, their lengths known once the fields are written after them.
    const std::size_t headers = arena_.size();
    arena_.append(values.size() * kValueHeader, '\0');
    for (std::size_t v = 0; v < values.size(); ++v) {
        const StationValue& value = values[v];
        arena_ += ' ';
        const std::size_t start = arena_.size();
        appendAdifField(arena_, adifName(value.field), value.value);
        const auto length = static_cast<std::uint32_t>(arena_.size() - start);
        const auto data = static_cast<std::uint32_t>(length - value.value.size());
        char* header = &arena_[headers + v * kValueHeader];
        header[0] = static_cast<char>(value.field);
        std::memcpy(header + 1, &length, sizeof length);
        std::memcpy(header + 5, &data, sizeof data);
    }
    arena_ += ' ';

    const std::uint64_t hash = hashOf(call);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = {hash, static_cast<std::uint32_t>(entry + 1)};
    ++count_;
}

}  // namespace callbookhost
