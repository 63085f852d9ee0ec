// The module files callbook-build writes: a Windows DLL (32- or 64-bit) or a Linux shared
// object that answers LookupCall from a table of stations, laid out here byte by byte with
// the lookup's machine code built with this project, so that no compiler or linker is
// needed where the table is turned into a module.
#ifndef ORLIXCALLBOOK_BUILD_MODULE_IMAGE_HPP
#define ORLIXCALLBOOK_BUILD_MODULE_IMAGE_HPP

#include <string>
#include <string_view>
#include <vector>

namespace callbookbuild {

// The kind of module file: a 32-bit or 64-bit Windows DLL, or an x86-64 Linux shared object.
enum class Target { Win32, Win64, LinuxX86_64 };

// One station of the module.
//   callsign  the key LookupCall compares the asked callsign with, byte for byte; it holds
//             no NUL byte.
//   record    the callbook record LookupCall copies on a match, without its terminating NUL
//             (the module adds it); it holds no NUL byte.
struct ModuleEntry {
    std::string_view callsign;
    std::string_view record;
};

// Lays out a whole module file for `target` answering LookupCall from `entries` (unique callsigns,
// any order; the writer orders them itself, so the same entries give the same bytes). `moduleName`
// is the file name the module records as its own (PE export table name; ELF soname).
// False with `error` set when the entries cannot fit (e.g. a table over the 32-bit limits).
//
//   target      the kind of file to write.
//   moduleName  a file name without folders, e.g. "Club.dll" or "libclub.so".
//   entries     the stations; a callsign given twice, a NUL inside a callsign or a record,
//               or a record of 2^31 - 2 bytes or more (no buffer size could hold it) is
//               refused with `error` saying which.
//   image       receives the module file's bytes on success; left as it was otherwise.
//   error       receives why the module cannot be built; left as it was on success.
bool buildModuleImage(Target target, std::string_view moduleName,
                      const std::vector<ModuleEntry>& entries, std::string& image,
                      std::string& error);

}  // namespace callbookbuild

#endif  // ORLIXCALLBOOK_BUILD_MODULE_IMAGE_HPP
