// The lookup's machine code for each target, compiled from code/lookup.c with the project.
#ifndef ORLIXCALLBOOK_BUILD_LOOKUP_CODE_HPP
#define ORLIXCALLBOOK_BUILD_LOOKUP_CODE_HPP

#include <cstddef>

#include "module_image.hpp"

namespace callbookbuild {

struct LookupCode {
    const unsigned char* bytes;  // the code, placed as it stands at the start of the code section
    std::size_t size;
    std::size_t lookup;  // offset of LookupCall
    std::size_t entry;   // offset of the Windows entry routine (0 for Linux, which has none)
    // Offset of the operand that must hold the table's address: an absolute address on
    // Windows (4 bytes for Win32, 8 for Win64), the displacement from the operand's end on
    // Linux (4 bytes).
    std::size_t anchor;
};

LookupCode lookupCode(Target target);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_LOOKUP_CODE_HPP
