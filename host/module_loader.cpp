/*
 * Finds the call book library beside the running program, loads it and looks up LookupCall in it,
 * with one implementation for Windows and one for other systems. A path goes into Module's
 * constructor, which keeps either a handle or an error text. bind() passes that handle on
 * unchecked, so valid() must hold first. Pointers from bind() point into the library and must not
 * be called once the Module is destroyed.
 */
#include "module_loader.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace callbookhost {

#if defined(_WIN32)

namespace {

std::string lastErrorText() {
    // Read before any other system call can overwrite it.
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "";
    LocalFree(text);
    // System messages end in a line break: code 5 becomes "Access is denied. (error 5)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::string defaultModulePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off; it is dropped, leaving the bare file name.
    std::string self(path, length < MAX_PATH ? length : 0);
    const std::size_t slash = self.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) +
           "OrlixCallBook.dll";
}

Module::Module(const std::string& path) {
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) error_ = "cannot load " + path + ": " + lastErrorText();
}

Module::~Module() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

LookupFn Module::bind(Binding binding) {
    // For Ordinal, name is the number 1 in pointer form, not text, so it must never be read as a
    // string.
    const char* name = binding == Binding::Plain       ? "LookupCall"
                       : binding == Binding::Decorated ? LookupCallDecoratedName
                                                       : MAKEINTRESOURCEA(1);
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (proc == nullptr) {
        error_ = std::string("cannot bind ") +
                 (binding == Binding::Ordinal ? std::string("ordinal 1") : name) + ": " +
                 lastErrorText();
        return nullptr;
    }
    return reinterpret_cast<LookupFn>(reinterpret_cast<void*>(proc));
}

#else

std::string defaultModulePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating null, so the length bounds the string.
    std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::size_t slash = self.find_last_of('/');
    // Without a slash in the name, dlopen would search the library path instead.
    return (slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1)) +
           "libOrlixCallBook.so";
}

Module::Module(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "cannot load " + path;
    }
}

Module::~Module() {
    if (handle_ != nullptr) dlclose(handle_);
}

LookupFn Module::bind(Binding binding) {
    if (binding != Binding::Plain) {
        error_ = "only the Windows module has decorated and ordinal exports";
        return nullptr;
    }
    // Clears any older error, so that the text read below belongs to this dlsym.
    dlerror();
    void* symbol = dlsym(handle_, "LookupCall");
    if (symbol == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "cannot bind LookupCall";
        return nullptr;
    }
    return reinterpret_cast<LookupFn>(symbol);
}

#endif

}  // namespace callbookhost
