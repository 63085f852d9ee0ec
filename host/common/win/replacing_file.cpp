// The Windows side of ReplacingFile: a new file with a name of its own in the target's
// folder, FlushFileBuffers, MoveFileEx replacing the target.
#include "replacing_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "text.hpp"

namespace callbookhost {
namespace platform {
namespace {

std::string systemError(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::FILE* createBeside(const std::string& path, std::string& temporary, std::string& error) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD lastError = 0;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%lx-%u.tmp", GetCurrentProcessId(), attempt);
        temporary = folder + name + suffix;
        file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        lastError = GetLastError();
        if (file == INVALID_HANDLE_VALUE && lastError != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create " + terminalPath(temporary) + ": " + systemError(lastError);
        temporary.clear();
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    std::FILE* stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (stream == nullptr) {
        error = "cannot create " + terminalPath(temporary);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        DeleteFileA(temporary.c_str());
        temporary.clear();
    }
    return stream;
}

bool syncToDisk(std::FILE* stream) {
    return _commit(_fileno(stream)) == 0;
}

bool renameOver(const std::string& from, const std::string& to, std::string& error) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = "cannot replace " + terminalPath(to) + ": " + systemError(GetLastError());
    return false;
}

}  // namespace platform
}  // namespace callbookhost
