// The answers callbook-lookup --adif has had, one a callsign: the lookup's result and the
// station fields of the record, kept already written as ADIF fields, so that each callsign
// is asked once per run. One block of memory with an open-addressing table over it, for
// the speed of a log that names a hundred thousand callsigns a million times.
//
// The threads that fill a log find and keep answers at the same time, without a lock: each
// keeps its entries in room of the arena taken for it alone, and an entry is written whole
// before the slot that shows it is set.
#ifndef ORLIXCALLBOOK_HOST_ANSWER_CACHE_HPP
#define ORLIXCALLBOOK_HOST_ANSWER_CACHE_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "adif/fill.hpp"
#include "station.hpp"

namespace callbookhost {

class AnswerCache {
  public:
    // The cache takes at most `limit` bytes (the system gives it pages as they are
    // written); once full, it keeps no more answers, and the callsigns it has not kept are
    // asked each time they are met.
    explicit AnswerCache(std::size_t limit);

    // An answer as the cache holds it: its station fields written as fields, packed as
    // adif::FillValues views them (a slot is a station field), handed to the fill as it is.
    struct Answer {
        int result = 0;
        adif::FillValues values;  // views into the cache
        std::size_t count = 0;    // the values, at most kStationFieldCount
        // The lookup is warned about: the record had fields left out, or the result is
        // LookupNoContext or LookupBufferTooSmall.
        bool warned = false;
    };

    // The answer for `call` into `answer`, valid as long as the cache; false when the
    // cache has none. `hash` is hashOf(call). Safe to call from any thread at any time.
    bool find(std::string_view call, std::uint64_t hash, Answer& answer) const;

    static std::uint64_t hashOf(std::string_view call);

    // Hints that find() will soon be asked for the callsign of `hash`: its slot is
    // fetched into the processor's cache, then, once that is there, its entry. A log's
    // callsigns come in no order, so each would otherwise wait for memory.
    void prefetchSlot(std::uint64_t hash) const;
    void prefetchEntry(std::uint64_t hash) const;

    // An answer made ready to keep, by any thread in room of its own, so that insert()
    // has only to copy it. Kept from answer to answer, it allocates only when an answer is
    // longer than any before.
    class Entry {
      public:
        // Makes the entry of `call` with `result` and values[0, count) (at most
        // kStationFieldCount, each of its own field), written as fields.
        void make(std::string_view call, int result, const StationView* values, std::size_t count);
        // Makes the entry of `call` with `result` and the station fields of the record
        // record[0, size), written straight from the record into the entry; why any of its
        // fields are left out into `problems` (emptied first). `views` is room for the
        // records that have such fields, made through it.
        void make(std::string_view call, int result, const char* record, std::size_t size,
                  StationViews& views, std::vector<StationProblem>& problems);
        // The answer as find() would give it, viewing this entry until the next make().
        void answer(Answer& answer) const;

      private:
        friend class AnswerCache;
        // Where the text of the fields starts in bytes_, for `call`.
        std::size_t begin(std::string_view call);
        // make() from values, leftOut_ as it is.
        void made(std::string_view call, int result, const StationView* values, std::size_t count);
        // Writes the entry's head before its text, which ends at `end`.
        void finish(std::string_view call, int result, std::size_t end);

        std::vector<char> bytes_;
        std::size_t start_ = 0, size_ = 0;  // the entry is bytes_[start_, start_ + size_)
        StationSpan spans_[kStationFieldCount] = {};
        std::size_t count_ = 0;
        bool keepable_ = false;  // the callsign and each field are short enough to keep
        bool leftOut_ = false;   // the record had fields left out
    };

    // A stretch of the arena a thread keeps its entries in, taken a little at a time as
    // it fills: room of one thread's own, so that threads keep entries without a lock.
    struct Room {
        std::size_t at = 0, end = 0;
    };
    static constexpr std::size_t kRoomStretch = std::size_t{64} << 10;

    // Keeps `entry`, made for the callsign of `hash` (hashOf(call)), in `room`; false when
    // it is not kept (the cache is full, or the callsign too long to keep). Safe to call
    // from any thread at any time, each thread with a room of its own. A callsign kept
    // twice takes two entries, and find() gives either.
    bool insert(const Entry& entry, std::uint64_t hash, Room& room);
    // The same in a room of the cache's own: calls must not overlap one another.
    bool insert(const Entry& entry, std::uint64_t hash) { return insert(entry, hash, room_); }

    // The same, made from `values` here.
    bool insert(std::string_view call, int result, const std::vector<StationValue>& values);

    // Has the system give the arena's pages a little ahead of where the next entries go,
    // so that an insert() seldom stops for a page the system has to find and clear. Safe to
    // call from any thread at any time; one thread at a time prepares each stretch.
    void prepareAhead();
    // How near the entries come to a stretch before its pages are asked for.
    static constexpr std::size_t kPrepareMargin = std::size_t{64} << 10;

  private:
    std::size_t limit_;
    // Each slot: an entry's offset in the arena plus one (0 for an empty slot) in the low
    // 32 bits, the high 32 bits of its callsign's hash above.
    std::atomic<std::uint64_t>* slots_ = nullptr;  // in slotMemory_
    std::size_t slotCount_ = 0;
    std::unique_ptr<std::atomic<std::uint64_t>[]> slotMemory_;
    char* arena_ = nullptr;  // in arenaMemory_
    std::unique_ptr<char[]> arenaMemory_;
    std::size_t arenaSize_ = 0;
    // Takes `size` bytes for an entry from `room`, taking more room when it has too few;
    // the entry's offset in the arena, or SIZE_MAX when the arena is full.
    std::size_t take(Room& room, std::size_t size);

    // Written as the cache fills, on a cache line apart from the members above, which
    // every find() reads: the arena's bytes taken by rooms and those whose pages have been
    // asked for, and the entries kept.
    alignas(64) std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> prepared_{0};
    std::atomic<std::size_t> count_{0};
    Room room_;
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_ANSWER_CACHE_HPP
