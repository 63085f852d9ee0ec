// A set of callsign hashes, for the callsigns already warned about: open addressing over
// one block that grows as it fills, so that a look costs one place in memory where a
// node-based set chases two pointers. The filler looks once for each contact whose
// answer is warned about, which in a log of such callsigns is every contact.
#ifndef ORLIXCALLBOOK_HOST_HASH_SET_HPP
#define ORLIXCALLBOOK_HOST_HASH_SET_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace callbookhost {

class HashSet {
  public:
    // Puts `hash` in the set; true when it was not there.
    bool insert(std::uint64_t hash) {
        if (hash == 0) {
            const bool added = !zero_;
            zero_ = true;
            size_ += added ? 1 : 0;
            return added;
        }
        if (2 * (size_ + 1) > slots_.size()) grow();
        std::uint64_t& slot = slots_[find(hash)];
        if (slot == hash) return false;
        slot = hash;
        ++size_;
        return true;
    }

    bool contains(std::uint64_t hash) const {
        if (hash == 0) return zero_;
        return !slots_.empty() && slots_[find(hash)] == hash;
    }

    std::size_t size() const { return size_; }

    // Empties the set and gives back its memory.
    void clear() {
        std::vector<std::uint64_t>().swap(slots_);
        size_ = 0;
        zero_ = false;
    }

  private:
    // The place of `hash`, or the free place where it would go; the set is never full.
    // The callers' hashes are well mixed already; the top bits of the product spread any
    // that are not (hashes that differ only in their high bits, say) over the places.
    std::size_t find(std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[at] != hash && slots_[at] != 0) at = (at + 1) & mask;
        return at;
    }

    void grow() {
        std::vector<std::uint64_t> old(slots_.empty() ? kFirstSlots : 2 * slots_.size(), 0);
        old.swap(slots_);
        shift_ = 64;
        for (std::size_t places = slots_.size(); places > 1; places /= 2) --shift_;
        for (const std::uint64_t hash : old)
            if (hash != 0) slots_[find(hash)] = hash;
    }

    static constexpr std::size_t kFirstSlots = 256;
    static_assert((kFirstSlots & (kFirstSlots - 1)) == 0, "the places are masked");

    std::vector<std::uint64_t> slots_;  // 0 for a free place; a power of two of them
    unsigned shift_ = 64;               // 64 less the bits of a place
    std::size_t size_ = 0;
    bool zero_ = false;  // the hash 0, which cannot have a place
};

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_HASH_SET_HPP
