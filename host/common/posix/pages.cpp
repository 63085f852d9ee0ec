/*
 * Maps the whole range no-access first and then opens only its front, so a guard page or the
 * unused part of a reservation faults when touched.
 */
#include "pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace callbookhost::platform {

std::size_t pageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

char* mapPages(std::size_t total, std::size_t usable) {
    // No commitment asked for: a page costs memory only once it is written.
    void* block =
        mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return nullptr;
    // With `usable` 0 the whole range stays no-access; if mprotect fails, the mapping is undone
    // before null is returned.
    if (usable > 0 && mprotect(block, usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(block, total);
        return nullptr;
    }
    return static_cast<char*>(block);
}

bool protectPages(char* data, std::size_t size, bool readOnly) {
    return mprotect(data, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE) == 0;
}

void unmapPages(char* data, std::size_t total) {
    munmap(data, total);
}

}  // namespace callbookhost::platform
