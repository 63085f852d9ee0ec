#include "large_pages.hpp"

namespace callbookhost {

// Windows gives large pages only to a process holding the right to lock memory, and only
// through VirtualAlloc: the hint is not taken here.
void preferLargePages(void* memory, std::size_t size) {
    (void)memory, (void)size;
}

std::size_t largePageAlignment() {
    return 1;
}

// Windows has no call that gives committed pages ahead of their first write: they are
// given as they are written.
void prepareToWrite(void* memory, std::size_t size) {
    (void)memory, (void)size;
}

}  // namespace callbookhost
