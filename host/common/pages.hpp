// Memory straight from the system: zero-filled on demand, so pages that are never
// written cost nothing, optionally followed by a no-access guard page that faults on
// the first byte touched past the end.
#ifndef ORLIXCALLBOOK_HOST_PAGES_HPP
#define ORLIXCALLBOOK_HOST_PAGES_HPP

#include <cstddef>

namespace callbookhost {

class Pages {
  public:
    Pages() = default;
    ~Pages();
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    // At least `bytes` readable and writable bytes (whole pages), then a guard page when
    // `guarded`. False when the system has no room; the old block, if any, is released.
    bool allocate(std::size_t bytes, bool guarded = false);
    void release();

    // Makes the usable bytes read only (`readOnly`) or readable and writable again; the
    // guard page stays no-access. False when the system refuses.
    bool protect(bool readOnly);

    // Reserves `bytes` of address space, no byte of it accessible, then makes the first
    // `accessible` bytes (whole pages) readable and writable: a buffer that may be said to
    // be as large as the reservation while only its start costs memory. False when the
    // process has no room for the reservation.
    bool reserve(std::size_t bytes, std::size_t accessible);

    char* data() const { return data_; }
    // The usable bytes: from data() up to the guard page, if there is one (for reserve(),
    // up to the first no-access byte).
    std::size_t size() const { return size_; }
    char* end() const { return data_ + size_; }

    static std::size_t pageSize();

  private:
    // Maps `total` bytes of which the first `usable` are readable and writable.
    bool map(std::size_t total, std::size_t usable);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

namespace platform {
std::size_t pageSize();
// Maps `total` bytes (whole pages) of address space, the first `usable` of them readable
// and writable and the rest no-access, none of it costing memory before it is written.
// Null when the process has no room.
char* mapPages(std::size_t total, std::size_t usable);
// Makes `size` bytes from `data`, mapped readable and writable, read only or writable again.
bool protectPages(char* data, std::size_t size, bool readOnly);
// Unmaps what mapPages() returned; `total` is the size it was given.
void unmapPages(char* data, std::size_t total);
}  // namespace platform

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_PAGES_HPP
