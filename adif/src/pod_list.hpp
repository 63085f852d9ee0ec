// The fields a walk appends, unit after unit, and the units a part holds: arrays that a
// walk writes through a pointer, with room asked for once for many items rather than
// checked at each.
#ifndef ORLIX_ADIF_POD_LIST_HPP
#define ORLIX_ADIF_POD_LIST_HPP

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "adif/unit.hpp"

namespace adif::detail {

// Items (fields, units) are made where they are written, as a vector makes its elements,
// in room that is not cleared first: `T` is copied as bytes and has no destructor.
template <class T>
class PodList {
  public:
    PodList() = default;
    PodList(const PodList&) = delete;
    PodList& operator=(const PodList&) = delete;
    ~PodList() { release(); }

    const T* data() const { return items_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return items_; }
    T* end() { return items_ + size_; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    const T& back() const { return items_[size_ - 1]; }

    void clear() { size_ = 0; }
    // Drops the items from `size` on (size <= size()).
    void truncate(std::size_t size) { size_ = size; }
    void push_back(const T& item) {
        if (size_ == capacity_) grow(size_ + 1);
        put(items_ + size_++, item);
    }

    // Where the next item goes, with room for at least `more` from there up to roomEnd();
    // the items put there with put() count once they are kept with keepTo().
    T* room(std::size_t more) {
        if (capacity_ - size_ < more) grow(size_ + more);
        return items_ + size_;
    }
    T* roomEnd() { return items_ + capacity_; }
    // Makes `item` at `at`, in the room.
    static void put(T* at, const T& item) { ::new (static_cast<void*>(at)) T(item); }
    // Keeps the items put up to `end` (between the next item's place and roomEnd()).
    void keepTo(const T* end) { size_ = static_cast<std::size_t>(end - items_); }

  private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "items are copied as bytes and dropped without a destructor");

    // At least `least` items' room, the items kept; doubling, so that a log's items cost a
    // few allocations in all.
    void grow(std::size_t least) {
        const std::size_t capacity = std::max({least, 2 * capacity_, kFirstCapacity});
        T* items = std::allocator<T>().allocate(capacity);
        std::uninitialized_copy(items_, items_ + size_, items);
        release();
        items_ = items;
        capacity_ = capacity;
    }
    void release() {
        if (items_ != nullptr) std::allocator<T>().deallocate(items_, capacity_);
    }

    static constexpr std::size_t kFirstCapacity = 64;
    T* items_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// The fields a walk appends, unit after unit.
using FieldList = PodList<Field>;

}  // namespace adif::detail

#endif  // ORLIX_ADIF_POD_LIST_HPP
