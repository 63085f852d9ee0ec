// The fields a walk appends, unit after unit: an array that the walk writes through a
// pointer, with room asked for once for many fields rather than checked at each.
#ifndef ORLIX_ADIF_FIELD_LIST_HPP
#define ORLIX_ADIF_FIELD_LIST_HPP

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "adif/unit.hpp"

namespace adif::detail {

// Fields are made where they are written (as a vector makes its elements), in room that
// is not cleared first.
class FieldList {
  public:
    FieldList() = default;
    FieldList(const FieldList&) = delete;
    FieldList& operator=(const FieldList&) = delete;
    ~FieldList() { release(); }

    const Field* data() const { return fields_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Field& operator[](std::size_t i) const { return fields_[i]; }

    void clear() { size_ = 0; }
    // Drops the fields from `size` on (size <= size()).
    void truncate(std::size_t size) { size_ = size; }
    void push_back(const Field& field) {
        if (size_ == capacity_) grow(size_ + 1);
        put(fields_ + size_++, field);
    }

    // Where the next field goes, with room for at least `more` from there up to
    // roomEnd(); the fields put there with put() count once they are kept with keepTo().
    Field* room(std::size_t more) {
        if (capacity_ - size_ < more) grow(size_ + more);
        return fields_ + size_;
    }
    Field* roomEnd() { return fields_ + capacity_; }
    // Makes `field` at `at`, in the room.
    static void put(Field* at, const Field& field) { ::new (static_cast<void*>(at)) Field(field); }
    // Keeps the fields put up to `end` (between the next field's place and roomEnd()).
    void keepTo(const Field* end) { size_ = static_cast<std::size_t>(end - fields_); }

  private:
    static_assert(std::is_trivially_copyable_v<Field> && std::is_trivially_destructible_v<Field>,
                  "fields are copied as bytes and dropped without a destructor");

    // At least `least` fields' room, the fields kept; doubling, so that a log's fields
    // cost a few allocations in all.
    void grow(std::size_t least) {
        const std::size_t capacity = std::max({least, 2 * capacity_, kFirstCapacity});
        Field* fields = std::allocator<Field>().allocate(capacity);
        std::uninitialized_copy(fields_, fields_ + size_, fields);
        release();
        fields_ = fields;
        capacity_ = capacity;
    }
    void release() {
        if (fields_ != nullptr) std::allocator<Field>().deallocate(fields_, capacity_);
    }

    static constexpr std::size_t kFirstCapacity = 256;
    Field* fields_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace adif::detail

#endif  // ORLIX_ADIF_FIELD_LIST_HPP
