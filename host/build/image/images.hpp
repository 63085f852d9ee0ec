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

// A Windows DLL (PE32 when !wide, PE32+ when wide) for `code` and `table`, whose export
// table names it `moduleName`.
std::string peImage(bool wide, const LookupCode& code, std::string_view moduleName,
                    const std::string& table);

// An x86-64 ELF shared object for `code` and `table` with soname `moduleName`.
std::string elfImage(const LookupCode& code, std::string_view moduleName, const std::string& table);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_IMAGES_HPP
