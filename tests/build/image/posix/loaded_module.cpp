/*
 * Wraps dlopen, dlsym and dlclose around one handle. RTLD_NOW resolves the module's functions at
 * load, so an unresolved one fails in the constructor, where dlerror's text is kept.
 */
#include "../loaded_module.hpp"

#include <dlfcn.h>

namespace imagetest {

LoadedModule::LoadedModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = dlerror();
}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) dlclose(handle_);
}

LookupCallFunction LoadedModule::bind(const char* name) const {
    return reinterpret_cast<LookupCallFunction>(dlsym(handle_, name));
}

LookupCallFunction LoadedModule::bindOrdinal(unsigned) const {
    return nullptr;
}

}  // namespace imagetest
