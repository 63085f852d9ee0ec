// The answers callbook-lookup --adif has had, one a callsign: the lookup's result and the
// station fields of the record, so that each callsign is asked once per run. Kept in one
// block of memory with an open-addressing table over it, for the speed of a log that
// names a hundred thousand callsigns a million times.
#ifndef ORLIXCALLBOOK_HOST_ANSWER_CACHE_HPP
#define ORLIXCALLBOOK_HOST_ANSWER_CACHE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "station.hpp"

namespace callbookhost {

class AnswerCache {
  public:
    // The cache forgets everything when it would grow past `limit` bytes, so memory stays
    // bounded however many distinct callsigns a log has; those met again are asked again.
    explicit AnswerCache(std::size_t limit);

    struct Answer {
        int result = 0;
        StationView values[kStationFieldCount];  // views into the cache
        std::size_t count = 0;
    };

    // The answer for `call` into `answer`, valid until the next insert(); false when the
    // cache has none. `hash` is hashOf(call).
    bool find(std::string_view call, std::uint64_t hash, Answer& answer) const;

    static std::uint64_t hashOf(std::string_view call);

    // Hints that find() will soon be asked for the callsign of `hash`: its slot is
    // fetched into the processor's cache, then, once that is there, its entry. A log's
    // callsigns come in no order, so each would otherwise wait for memory.
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchEntry(std::uint64_t hash) const;

    void insert(std::string_view call, int result, const std::vector<StationValue>& values);

  private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = 0;  // offset of the entry in arena_ plus one; 0 for an empty slot
    };

    void grow();

    std::size_t limit_;
    std::vector<Slot> slots_;
    std::string arena_;  // entries: key length (2 bytes), key, result, count, then per
                         // value its field, the length of it as a tagged field and where
                         // its data starts in that (4 bytes each), then the tagged
                         // fields, each after a blank and the last before one: one after
                         // another, as a record holds them
    std::size_t count_ = 0;
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_ANSWER_CACHE_HPP
