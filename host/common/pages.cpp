#include "pages.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace callbookhost {

std::size_t Pages::pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

bool Pages::allocate(std::size_t bytes, bool guarded) {
    release();
    const std::size_t page = pageSize();
    if (bytes == 0) bytes = 1;
    if (bytes > static_cast<std::size_t>(-1) - 2 * page) return false;
    const std::size_t usable = (bytes + page - 1) / page * page;
    const std::size_t total = usable + (guarded ? page : 0);
#if defined(_WIN32)
    void* block = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) return false;
    DWORD old;
    if (guarded && !VirtualProtect(static_cast<char*>(block) + usable, page, PAGE_NOACCESS, &old)) {
        VirtualFree(block, 0, MEM_RELEASE);
        return false;
    }
#else
    void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    if (guarded && mprotect(static_cast<char*>(block) + usable, page, PROT_NONE) != 0) {
        munmap(block, total);
        return false;
    }
#endif
    data_ = static_cast<char*>(block);
    size_ = usable;
    mapped_ = total;
    return true;
}

bool Pages::protect(bool readOnly) {
    if (data_ == nullptr) return false;
#if defined(_WIN32)
    DWORD old;
    return VirtualProtect(data_, size_, readOnly ? PAGE_READONLY : PAGE_READWRITE, &old) != 0;
#else
    return mprotect(data_, size_, readOnly ? PROT_READ : PROT_READ | PROT_WRITE) == 0;
#endif
}

bool Pages::reserve(std::size_t bytes, std::size_t accessible) {
    release();
    const std::size_t page = pageSize();
    if (bytes > static_cast<std::size_t>(-1) - page || accessible > bytes) return false;
    const std::size_t total = (bytes + page - 1) / page * page;
    const std::size_t usable = (accessible + page - 1) / page * page;
#if defined(_WIN32)
    void* block = VirtualAlloc(nullptr, total, MEM_RESERVE, PAGE_NOACCESS);
    if (block == nullptr) return false;
    if (usable > 0 && VirtualAlloc(block, usable, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(block, 0, MEM_RELEASE);
        return false;
    }
#else
    void* block =
        mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    if (usable > 0 && mprotect(block, usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(block, total);
        return false;
    }
#endif
    data_ = static_cast<char*>(block);
    size_ = usable;
    mapped_ = total;
    return true;
}

void Pages::release() {
    if (data_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, mapped_);
#endif
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

Pages::~Pages() {
    release();
}

}  // namespace callbookhost
