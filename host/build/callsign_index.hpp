// Items found by their callsigns: a table of slots with open addressing, each slot the
// callsign's hash in its high half and the item's index plus one in its low half (0 is an
// empty slot), never more than half full. The items themselves are kept by the caller,
// who tells the index how to read an item's callsign.
#ifndef ORLIXCALLBOOK_BUILD_CALLSIGN_INDEX_HPP
#define ORLIXCALLBOOK_BUILD_CALLSIGN_INDEX_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace callbookbuild {

class CallsignIndex {
  public:
    // The most items an index holds: an index plus one fits the low half of a slot.
    static constexpr std::size_t kMaxItems = 0x7FFFFFFF;

    // The index of the item whose callsign is `callsign`, read by `callsignOf(index)`; when
    // there is none, `count` (the number of items so far) is recorded as its index and
    // returned, and the caller adds that item.
    template <typename CallsignOf>
    std::size_t findOrAdd(std::string_view callsign, std::size_t count, CallsignOf callsignOf) {
        if (2 * (count + 1) > slots_.size()) grow();
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>()(callsign));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            std::uint64_t& slot = slots_[at];
            if (slot == 0) {
                slot = std::uint64_t{hash} << 32 | (count + 1);
                return count;
            }
            const std::size_t index = static_cast<std::uint32_t>(slot) - 1;
            if (slot >> 32 == hash && callsignOf(index) == callsign) return index;
        }
    }

  private:
    static constexpr std::size_t kFirstSlots = 1024;
    static_assert((kFirstSlots & (kFirstSlots - 1)) == 0, "slots are found by a mask");

    void grow() {
        std::vector<std::uint64_t> old(slots_.empty() ? kFirstSlots : 2 * slots_.size(), 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0) continue;
            std::size_t at = static_cast<std::uint32_t>(slot >> 32) & mask;
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<std::uint64_t> slots_;
};

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_CALLSIGN_INDEX_HPP
