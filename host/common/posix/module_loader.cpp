// Loading a module and binding LookupCall on POSIX systems: dlopen and dlsym, the module
// found beside the program or in the install's library folder.
#include "module_loader.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "module_file.hpp"
#include "module_reason.hpp"
#include "text.hpp"

#ifndef ORLIX_MODULE_FILE_NAME
#error "the build defines ORLIX_MODULE_FILE_NAME, the module's file name"
#endif
#ifndef ORLIX_LIBDIR_FROM_BINDIR
#define ORLIX_LIBDIR_FROM_BINDIR ""
#endif

namespace callbookhost {

namespace {

// The folder keeps its slash, so a file name can be appended directly: "/usr/bin/tool" gives
// "/usr/bin/". When the link cannot be read, the current folder stands in.
std::string programFolder() {
    std::vector<char> path(PATH_MAX);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path silently and adds no terminator, so a result that fills the buffer
    // may be incomplete and is not used.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "./";
    std::string self(path.data(), static_cast<std::size_t>(length));
    return self.substr(0, self.find_last_of('/') + 1);
}

// An empty result means a regular file, reached through symbolic links if need be.
std::string whyNotAFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "not a regular file (a folder)";
    if (S_ISFIFO(info.st_mode)) return "not a regular file (a FIFO)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "not a regular file (a device)";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    return {};
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

// The module beside the program wins over the installed one. If neither exists, the path beside
// the program is returned, so a later load error names that place.
std::string defaultModulePath() {
    const std::string folder = programFolder();
    const std::string beside = folder + ORLIX_MODULE_FILE_NAME;
    const std::string relative = ORLIX_LIBDIR_FROM_BINDIR;
    if (exists(beside) || relative.empty()) return beside;
    const std::string installed = folder + relative + "/" + ORLIX_MODULE_FILE_NAME;
    return exists(installed) ? installed : beside;
}

// "module.so" becomes "./module.so"; a path that has a slash stays as it is.
std::string modulePathFromArgument(const std::string& argument) {
    return argument.find('/') == std::string::npos ? "./" + argument : argument;
}

// Nothing is thrown for a failed load: the reason is left in error_, and bind() then returns null.
Module::Module(const std::string& path) : path_(path) {
    error_ = whyNotAFile(path);
    if (!error_.empty()) {
        error_ = "cannot load " + terminalPath(path) + ": " + error_;
        return;
    }
    // dlopen searches the library path for a name without a slash; the file meant is the
    // one at the path given.
    handle_ = dlopen(modulePathFromArgument(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = "cannot load " + terminalPath(path) + ": " +
                 (reason != nullptr ? reason : "unknown reason") + withReason(moduleMismatch(path));
    }
}

// Clearing the handle makes a second call harmless. Functions obtained from bind() must not be
// called after this.
void Module::unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

LookupFn Module::bind(Binding binding) {
    if (binding != Binding::Plain) {
        error_ = "cannot bind " + bindingName(binding) + " in " + path_ +
                 ": only the Windows module has decorated and ordinal exports";
        return nullptr;
    }
    // error_ is left alone here, so the constructor's reason for a failed load survives.
    if (handle_ == nullptr) return nullptr;
    // Clears any older error, so the dlerror() after a failed dlsym speaks of this lookup.
    dlerror();
    void* symbol = dlsym(handle_, "LookupCall");
    if (symbol == nullptr) {
        const char* reason = dlerror();
        error_ = "cannot bind LookupCall in " + path_ + ": " +
                 (reason != nullptr ? reason : "no such symbol") +
                 withReason(exportsSentence(path_));
        return nullptr;
    }
    // dlsym knows only the name, not the type: LookupFn has to match the signature the module
    // exports.
    return reinterpret_cast<LookupFn>(symbol);
}

// RTLD_NOLOAD loads nothing and gives a handle only if the module is already in the process. That
// handle counts as a reference, so it is closed again; otherwise the check itself would keep the
// module loaded.
bool moduleStillLoaded(const std::string& path) {
    void* handle = dlopen(modulePathFromArgument(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

}  // namespace callbookhost
