/*
 * Picks the compiled lookup code for a target and hands it out with the offsets at which the image
 * writers patch and enter it, after compile-time checks that those offsets fall inside the code.
 */
#include "lookup_code.hpp"

#include "lookup_code_linux_x86_64.hpp"
#include "lookup_code_win32.hpp"
#include "lookup_code_win64.hpp"

namespace callbookbuild {

// Each operand the writer fills in lies inside its code, and so does each function.
static_assert(code::kWin32Anchor + 4 <= sizeof code::kWin32Bytes &&
              code::kWin32Lookup < sizeof code::kWin32Bytes &&
              code::kWin32Entry < sizeof code::kWin32Bytes);
// The operand is 8 bytes here because peImage writes a whole 64-bit address at the anchor.
static_assert(code::kWin64Anchor + 8 <= sizeof code::kWin64Bytes &&
              code::kWin64Lookup < sizeof code::kWin64Bytes &&
              code::kWin64Entry < sizeof code::kWin64Bytes);
static_assert(code::kLinuxAnchor + 4 <= sizeof code::kLinuxBytes &&
              code::kLinuxLookup < sizeof code::kLinuxBytes);

// Copies no code: `bytes` points at the target's own array.
LookupCode lookupCode(Target target) {
    using namespace code;
    switch (target) {
        case Target::Win32:
            return {kWin32Bytes, sizeof kWin32Bytes, kWin32Lookup, kWin32Entry, kWin32Anchor};
        case Target::Win64:
            return {kWin64Bytes, sizeof kWin64Bytes, kWin64Lookup, kWin64Entry, kWin64Anchor};
        // Leaves the switch for the final return, so that every path returns a value.
        case Target::LinuxX86_64:
            break;
    }
    return {kLinuxBytes, sizeof kLinuxBytes, kLinuxLookup, kLinuxEntry, kLinuxAnchor};
}

}  // namespace callbookbuild
