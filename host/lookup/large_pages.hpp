// Asking the system to back a large block of memory read at random places with large pages,
// so that the processor finds its pages with fewer misses of its address cache.
#ifndef ORLIXCALLBOOK_HOST_LARGE_PAGES_HPP
#define ORLIXCALLBOOK_HOST_LARGE_PAGES_HPP

#include <cstddef>

namespace callbookhost {

// A hint for `size` bytes at `memory`, given before they are first written; what it
// covers of them is up to the system, and a system that takes no such hint, or refuses
// it, changes nothing. The memory stays the caller's to free as it was allocated.
void preferLargePages(void* memory, std::size_t size);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_LARGE_PAGES_HPP
