/*
 * Holds one LoadLibrary handle from constructor to destructor and looks up exports through
 * GetProcAddress, by name or by ordinal.
 */
#include "../loaded_module.hpp"

#include <windows.h>

namespace imagetest {

LoadedModule::LoadedModule(const std::string& path) {
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) error_ = "LoadLibrary failed, error " + std::to_string(GetLastError());
}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

LookupCallFunction LoadedModule::bind(const char* name) const {
    return reinterpret_cast<LookupCallFunction>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
}

// MAKEINTRESOURCEA packs the low 16 bits of the ordinal into a pointer value, which GetProcAddress
// tells from a real name by its zero high part.
LookupCallFunction LoadedModule::bindOrdinal(unsigned ordinal) const {
    return reinterpret_cast<LookupCallFunction>(reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal))));
}

}  // namespace imagetest
