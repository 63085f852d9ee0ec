/*
 * Maps two adjacent pages and bars access to the second, so a read or write past the first faults
 * at once.
 */
#include "../guarded_page.hpp"

#include <sys/mman.h>

namespace imagetest {

char* guardedPage() {
    void* pages =
        mmap(nullptr, 2 * kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    char* first = static_cast<char*>(pages);
    if (mprotect(first + kPageSize, kPageSize, PROT_NONE) != 0) return nullptr;
    return first;
}

}  // namespace imagetest
