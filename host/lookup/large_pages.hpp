// Asking the system to back a large block of memory read at random places with large pages,
// so that the processor finds its pages with fewer misses of its address cache, and to give
// a stretch of it its pages before it is first written.
#ifndef ORLIXCALLBOOK_HOST_LARGE_PAGES_HPP
#define ORLIXCALLBOOK_HOST_LARGE_PAGES_HPP

#include <cstddef>

namespace callbookhost {

// A hint for `size` bytes at `memory`, given before they are first written; what it
// covers of them is up to the system, and a system that takes no such hint, or refuses
// it, changes nothing. The memory stays the caller's to free as it was allocated.
void preferLargePages(void* memory, std::size_t size);

// What a block must start at a multiple of for preferLargePages() to cover it from its
// first byte: the size of a large page, or 1 where the hint is not taken.
std::size_t largePageAlignment();

// Asks the system to give the pages of `size` bytes at `memory` now, so that a first write
// there later does not stop while they are found and cleared. Changes no byte of them, so it
// may run while another thread writes there; a system that cannot do this does nothing.
void prepareToWrite(void* memory, std::size_t size);

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_LARGE_PAGES_HPP
