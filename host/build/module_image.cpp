// Stands in for the module writer until it is built: every call fails and says so.
#include "module_image.hpp"

namespace callbookbuild {

bool buildModuleImage(Target, std::string_view, const std::vector<ModuleEntry>&, std::string& image,
                      std::string& error) {
    image.clear();
    error = "not built yet";
    return false;
}

}  // namespace callbookbuild
