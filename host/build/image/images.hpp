// The two file formats' writers behind buildModuleImage: each lays out the headers, the
// lookup's code and the station table in a file of its format.
#ifndef ORLIXCALLBOOK_BUILD_IMAGES_HPP
#define ORLIXCALLBOOK_BUILD_IMAGES_HPP

#include <cstdint>
#include <string>
#include <string_view>

#include "lookup_code.hpp"

namespace callbookbuild {

// The most bytes of table each format's module holds: offsets inside the table are 32-bit,
// and a 32-bit Windows process has 2 GiB of address space, of which the module may take
// at most half.
inline constexpr std::uint64_t kWin32TableLimit = 0x40000000u;
inline constexpr std::uint64_t kWin64TableLimit = 0xFFFF0000u;
inline constexpr std::uint64_t kElfTableLimit = 0xFFFF0000u;

// Where the station table starts in a DLL (PE32 when !wide, PE32+ when wide) or in an ELF
// shared object for `code` named `moduleName`: what comes before it does not depend on it.
std::size_t peTableOffset(bool wide, const LookupCode& code, std::string_view moduleName);
std::size_t elfTableOffset(const LookupCode& code, std::string_view moduleName);

// Completes `file`, which holds the station table from the offset above to its end (and
// anything before it), as the DLL whose export table names it `moduleName`, or as the ELF
// shared object with soname `moduleName`.
void peImage(bool wide, const LookupCode& code, std::string_view moduleName, std::string& file);
void elfImage(const LookupCode& code, std::string_view moduleName, std::string& file);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_IMAGES_HPP
