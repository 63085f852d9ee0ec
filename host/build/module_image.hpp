// The module file callbook-build writes: headers, the lookup's machine code, the table of
// stations, exports and relocations, laid out for one target.
#ifndef ORLIXCALLBOOK_BUILD_MODULE_IMAGE_HPP
#define ORLIXCALLBOOK_BUILD_MODULE_IMAGE_HPP

#include <string>
#include <string_view>
#include <vector>

namespace callbookbuild {

enum class Target { Win32, Win64, LinuxX86_64 };
struct ModuleEntry { std::string_view callsign; std::string_view record; };  // record: the bytes without NUL
// Lays out a whole module file for `target` answering LookupCall from `entries` (unique callsigns,
// any order; the writer orders them itself, so the same entries give the same bytes). `moduleName`
// is the file name the module records as its own (PE export table name; ELF soname).
// False with `error` set when the entries cannot fit (e.g. a table over the 32-bit limits).
bool buildModuleImage(Target target, std::string_view moduleName,
                      const std::vector<ModuleEntry>& entries, std::string& image, std::string& error);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_MODULE_IMAGE_HPP
