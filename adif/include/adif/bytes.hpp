// A block of bytes that grows keeping what it holds, and is never cleared: the readers
// fill what they use, and a block the system gives pages to only as it is written costs
// nothing for a small log.
#ifndef ORLIX_ADIF_BYTES_HPP
#define ORLIX_ADIF_BYTES_HPP

#include <cstddef>
#include <cstring>
#include <memory>

namespace adif {

class Bytes {
  public:
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    char& operator[](std::size_t i) { return bytes_[i]; }

    // At least `size` bytes, the first `keep` of them as they were.
    void grow(std::size_t size, std::size_t keep) {
        if (size <= size_) return;
        // With a sixteenth more, so that a block asked for a few bytes more each time (the
        // unit left over from the block before growing) is not made again each time.
        size += size / 16;
        std::unique_ptr<char[]> bigger(new char[size]);
        if (keep > 0) std::memcpy(bigger.get(), bytes_.get(), keep);
        bytes_ = std::move(bigger);
        size_ = size;
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

}  // namespace adif

#endif  // ORLIX_ADIF_BYTES_HPP
