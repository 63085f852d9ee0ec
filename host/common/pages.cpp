/*
 * Rounds sizes up to whole pages and keeps the one mapping a Pages object owns, leaving the system
 * calls to platform. allocate() and reserve() release the old block before they check the new
 * request, so a refusal leaves the object empty.
 */
#include "pages.hpp"

namespace callbookhost {

std::size_t Pages::pageSize() {
    return platform::pageSize();
}

bool Pages::allocate(std::size_t bytes, bool guarded) {
    release();
    const std::size_t page = pageSize();
    if (bytes == 0) bytes = 1;
    if (bytes > static_cast<std::size_t>(-1) - 2 * page) return false;
    // With 4096-byte pages, 1 byte takes 4096 and 4097 take 8192; the check above keeps this sum
    // and the added guard page from wrapping.
    const std::size_t usable = (bytes + page - 1) / page * page;
    return map(usable + (guarded ? page : 0), usable);
}

bool Pages::protect(bool readOnly) {
    return data_ != nullptr && platform::protectPages(data_, size_, readOnly);
}

bool Pages::reserve(std::size_t bytes, std::size_t accessible) {
    release();
    const std::size_t page = pageSize();
    if (bytes > static_cast<std::size_t>(-1) - page || accessible > bytes) return false;
    return map((bytes + page - 1) / page * page, (accessible + page - 1) / page * page);
}

bool Pages::map(std::size_t total, std::size_t usable) {
    char* block = platform::mapPages(total, usable);
    if (block == nullptr) return false;
    data_ = block;
    size_ = usable;
    mapped_ = total;
    return true;
}

void Pages::release() {
    if (data_ == nullptr) return;
    // mapped_ rather than size_, so the no-access tail is unmapped too.
    platform::unmapPages(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

Pages::~Pages() {
    release();
}

}  // namespace callbookhost
