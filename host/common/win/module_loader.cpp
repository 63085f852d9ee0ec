// Loading a module and binding LookupCall on Windows: LoadLibraryEx and GetProcAddress,
// with the system's own messages.
#include "module_loader.hpp"

#include <windows.h>

#include <vector>

#include "module_file.hpp"
#include "module_reason.hpp"
#include "text.hpp"

#ifndef ORLIX_MODULE_FILE_NAME
#error "the build defines ORLIX_MODULE_FILE_NAME, the module's file name"
#endif

namespace callbookhost {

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

}  // namespace callbookhost
