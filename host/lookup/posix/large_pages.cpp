#include "large_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace callbookhost {

namespace {
// Transparent huge pages come in 2 MiB, on the whole 2 MiB stretches inside a block.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
}  // namespace

std::size_t largePageAlignment() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return kLargePage;
#else
    return 1;
#endif
}

void preferLargePages(void* memory, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)memory, (void)size;
#endif
}

void prepareToWrite(void* memory, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // From the page the stretch starts in to the end of the page it ends in: the pages of
    // the block it is part of. An older kernel refuses the advice, and nothing is done.
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(memory) & ~(kPage - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(memory) + size + kPage - 1) & ~(kPage - 1);
    if (size > 0) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)memory, (void)size;
#endif
}

}  // namespace callbookhost
