#include "module_loader.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "module_file.hpp"
#include "text.hpp"

#ifndef ORLIX_MODULE_FILE_NAME
#error "the build defines ORLIX_MODULE_FILE_NAME, the module's file name"
#endif
#ifndef ORLIX_LIBDIR_FROM_BINDIR
#define ORLIX_LIBDIR_FROM_BINDIR ""
#endif

namespace callbookhost {
namespace {

// "; REASON" after a system's message, or nothing.
std::string withReason(const std::string& reason) {
    return reason.empty() ? std::string() : "; " + reason;
}

}  // namespace

std::string bindingName(Binding binding) {
    switch (binding) {
        case Binding::Plain:
            return "LookupCall";
        case Binding::Decorated:
#if defined(_WIN32)
            return LookupCallDecoratedName;
#else
            return "the decorated name";
#endif
        case Binding::Ordinal:
            return "ordinal 1";
    }
    return {};
}

const char* bindingWord(Binding binding) {
    switch (binding) {
        case Binding::Plain:
            return "plain";
        case Binding::Decorated:
            return "decorated";
        case Binding::Ordinal:
            return "ordinal";
    }
    return "plain";
}

bool parseBinding(const std::string& word, Binding& binding) {
    for (Binding each : {Binding::Plain, Binding::Decorated, Binding::Ordinal}) {
        if (word == bindingWord(each)) {
            binding = each;
            return true;
        }
    }
    return false;
}

#if defined(_WIN32)

namespace {

// The system's text for the last error, with every insert (%1 ... %9) filled by `insert`:
// some loader messages, such as "Bad EXE format for %1.", name the file that way.
std::string lastErrorText(const std::string& insert) {
    const DWORD code = GetLastError();
    DWORD_PTR inserts[9];
    for (DWORD_PTR& each : inserts) each = reinterpret_cast<DWORD_PTR>(insert.c_str());
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, reinterpret_cast<va_list*>(inserts));
    std::string message = text != nullptr ? text : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "system error";
    return message + " (error " + std::to_string(code) + ")";
}

std::string programFolder() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::string self(path.data(), length);
            const std::size_t slash = self.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
}

// Empty when `path` names a regular file; else why it cannot be loaded. Opening with no
// access right reads nothing and does not wait, whatever the file is.
std::string whyNotAFile(const std::string& path) {
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastErrorText(path);
    std::string why;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK)
        why = "not a regular file (a device or a pipe)";
    else if (GetFileInformationByHandle(file, &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        why = "not a regular file (a folder)";
    CloseHandle(file);
    return why;
}

}  // namespace

std::string defaultModulePath() {
    return programFolder() + ORLIX_MODULE_FILE_NAME;
}

std::string modulePathFromArgument(const std::string& argument) {
    std::vector<char> full(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameA(argument.c_str(), static_cast<DWORD>(full.size()),
                                              full.data(), nullptr);
        if (length == 0) return argument;
        if (length < full.size()) return std::string(full.data(), length);
        full.resize(length + 1);
    }
}

Module::Module(const std::string& path) : path_(path) {
    error_ = whyNotAFile(path);
    if (!error_.empty()) {
        error_ = "cannot load " + terminalPath(path) + ": " + error_;
        return;
    }
    // With an absolute path, the module's own imports are looked for beside it.
    handle_ = LoadLibraryExA(modulePathFromArgument(path).c_str(), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle_ == nullptr) {
        // The system's reason first: reading the file's header sets the last error anew.
        const std::string reason = lastErrorText(path);
        error_ =
            "cannot load " + terminalPath(path) + ": " + reason + withReason(moduleMismatch(path));
    }
}

void Module::unload() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

LookupFn Module::bind(Binding binding) {
    const char* name = binding == Binding::Plain       ? "LookupCall"
                       : binding == Binding::Decorated ? LookupCallDecoratedName
                                                       : MAKEINTRESOURCEA(1);
    FARPROC proc =
        handle_ != nullptr ? GetProcAddress(static_cast<HMODULE>(handle_), name) : nullptr;
    if (proc == nullptr) {
        const std::string reason = lastErrorText(path_);
        error_ = "cannot bind " + bindingName(binding) + " in " + terminalPath(path_) + ": " +
                 reason + withReason(exportsSentence(path_));
        return nullptr;
    }
    return reinterpret_cast<LookupFn>(reinterpret_cast<void*>(proc));
}

bool moduleStillLoaded(const std::string& path) {
    return GetModuleHandleA(modulePathFromArgument(path).c_str()) != nullptr;
}

#else

namespace {

std::string programFolder() {
    std::vector<char> path(PATH_MAX);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "./";
    std::string self(path.data(), static_cast<std::size_t>(length));
    return self.substr(0, self.find_last_of('/') + 1);
}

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

std::string defaultModulePath() {
    const std::string folder = programFolder();
    const std::string beside = folder + ORLIX_MODULE_FILE_NAME;
    const std::string relative = ORLIX_LIBDIR_FROM_BINDIR;
    if (exists(beside) || relative.empty()) return beside;
    const std::string installed = folder + relative + "/" + ORLIX_MODULE_FILE_NAME;
    return exists(installed) ? installed : beside;
}

std::string modulePathFromArgument(const std::string& argument) {
    return argument.find('/') == std::string::npos ? "./" + argument : argument;
}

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
    if (handle_ == nullptr) return nullptr;
    dlerror();
    void* symbol = dlsym(handle_, "LookupCall");
    if (symbol == nullptr) {
        const char* reason = dlerror();
        error_ = "cannot bind LookupCall in " + path_ + ": " +
                 (reason != nullptr ? reason : "no such symbol") +
                 withReason(exportsSentence(path_));
        return nullptr;
    }
    return reinterpret_cast<LookupFn>(symbol);
}

bool moduleStillLoaded(const std::string& path) {
    void* handle = dlopen(modulePathFromArgument(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

#endif

Module::~Module() {
    unload();
}

}  // namespace callbookhost
