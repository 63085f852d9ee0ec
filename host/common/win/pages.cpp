/*
 * Reserves one block of address space, makes its first part usable memory and leaves the tail to
 * fault on access; protectPages later switches pages between read-only and writable.
 */
#include "pages.hpp"

#include <windows.h>

namespace callbookhost::platform {

std::size_t pageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

char* mapPages(std::size_t total, std::size_t usable) {
    // Only the usable pages are committed; the rest stays reserved and no-access.
    void* block = VirtualAlloc(nullptr, total, MEM_RESERVE, PAGE_NOACCESS);
    if (block == nullptr) return nullptr;
    // A commit of zero bytes fails, so it is skipped when usable is 0.
    if (usable > 0 && VirtualAlloc(block, usable, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
        return nullptr;
    }
    return static_cast<char*>(block);
}

bool protectPages(char* data, std::size_t size, bool readOnly) {
    DWORD old;
    return VirtualProtect(data, size, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old) != 0;
}

void unmapPages(char* data, std::size_t) {
    // MEM_RELEASE needs size 0 and the exact address mapPages returned.
    VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace callbookhost::platform
