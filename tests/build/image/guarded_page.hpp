// A page of memory followed by one that may not be read, so that a test can put a string
// at the end of the first and see any read past it fault.
#ifndef ORLIXCALLBOOK_TESTS_BUILD_IMAGE_GUARDED_PAGE_HPP
#define ORLIXCALLBOOK_TESTS_BUILD_IMAGE_GUARDED_PAGE_HPP

#include <cstddef>

namespace imagetest {

// The start of a readable and writable page of kPageSize bytes whose next page is
// inaccessible, or null when the system refused; it lasts as long as the process.
constexpr std::size_t kPageSize = 4096;
char* guardedPage();

}  // namespace imagetest

#endif  // ORLIXCALLBOOK_TESTS_BUILD_IMAGE_GUARDED_PAGE_HPP
