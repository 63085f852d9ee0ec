/*
 * Commits two adjacent pages and denies access to the second, so touching a byte beyond the first
 * faults at once.
 */
#include "../guarded_page.hpp"

#include <windows.h>

namespace imagetest {

char* guardedPage() {
    void* pages = VirtualAlloc(nullptr, 2 * kPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) return nullptr;
    char* first = static_cast<char*>(pages);
    DWORD old = 0;
    if (!VirtualProtect(first + kPageSize, kPageSize, PAGE_NOACCESS, &old)) return nullptr;
    return first;
}

}  // namespace imagetest
