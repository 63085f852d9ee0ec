#include "module_image.hpp"

#include "images.hpp"
#include "lookup_table.hpp"

namespace callbookbuild {

bool buildModuleImage(Target target, std::string_view moduleName,
                      const std::vector<ModuleEntry>& entries, std::string& image,
                      std::string& error) {
    if (moduleName.empty() ||
        moduleName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        error = "the module's name must be a file name without folders";
        return false;
    }
    const std::uint64_t limit = target == Target::Win32   ? kWin32TableLimit
                                : target == Target::Win64 ? kWin64TableLimit
                                                          : kElfTableLimit;
    // The table is written into the file in its place, and the rest around it: a module
    // of a million stations is not held twice.
    const LookupCode code = lookupCode(target);
    const bool wide = target == Target::Win64;
    const std::size_t tableAt = target == Target::LinuxX86_64
                                    ? elfTableOffset(code, moduleName)
                                    : peTableOffset(wide, code, moduleName);
    constexpr std::size_t kRoomAfter = 3 * 0x1000;  // the last sections and their padding
    std::string file(tableAt, '\0');
    if (!appendLookupTable(entries, limit, kRoomAfter, file, error)) return false;
    if (target == Target::LinuxX86_64)
        elfImage(code, moduleName, file);
    else
        peImage(wide, code, moduleName, file);
    image = std::move(file);
    return true;
}

}  // namespace callbookbuild
