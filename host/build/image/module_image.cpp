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
    std::string table;
    if (!buildLookupTable(entries, limit, table, error)) return false;
    const LookupCode code = lookupCode(target);
    image = target == Target::LinuxX86_64
                ? elfImage(code, moduleName, table)
                : peImage(target == Target::Win64, code, moduleName, table);
    return true;
}

}  // namespace callbookbuild
