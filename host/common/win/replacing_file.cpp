// The Windows side of ReplacingFile: the new file is created hidden in the target's folder
// under a name of its own (.callbook-lookup-PID-N.tmp), flushed with FlushFileBuffers and
// moved over the target with MoveFileEx. It is removed on every ending that can be caught,
// and a later run in the same folder removes such files that a process now gone left.
#include "replacing_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exit_status.hpp"
#include "run_guard.hpp"
#include "text.hpp"

namespace callbookhost {

struct ReplacingFile::Native {
    std::string folder;     // the target's folder, with its separator ("" for the current one)
    std::string temporary;  // the new file's name
};

namespace {

constexpr char kPrefix[] = ".callbook-lookup-";
constexpr char kSuffix[] = ".tmp";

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

// The time this process started, to tell an earlier run's files from a later one's.
FILETIME processStart() {
    FILETIME created{}, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return created;
}

// The process id in a file name of the pattern, or 0 when the name is not one.
DWORD leftoverPid(const char* name) {
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    const char* at = name + sizeof kPrefix - 1;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(at, &end, 16);
    if (end == at || *end != '-') return 0;
    at = end + 1;
    std::strtoul(at, &end, 10);
    if (end == at || std::strcmp(end, kSuffix) != 0) return 0;
    return static_cast<DWORD>(pid);
}

bool processRuns(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace

namespace platform {

void removeLeftovers(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + kPrefix + "*" + kSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const FILETIME started = processStart();
    do {
        const DWORD pid = leftoverPid(found.cFileName);
        if (pid == 0 || pid == GetCurrentProcessId()) continue;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            continue;
        if (CompareFileTime(&found.ftLastWriteTime, &started) >= 0 || processRuns(pid)) continue;
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace platform

ReplacingFile::ReplacingFile(std::string path)
    : path_(std::move(path)), target_(path_), native_(std::make_unique<Native>()) {}

ReplacingFile::~ReplacingFile() {
    abandon();
}

int ReplacingFile::open() {
    Native& native = *native_;
    const std::size_t slash = target_.find_last_of("/\\");
    native.folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string shown = terminalPath(path_);

    // What is there now: a folder, a device, a file the user may not write, one another
    // program holds.
    HANDLE existing = CreateFileA(target_.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD openError = existing == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    const DWORD attributes = GetFileAttributesA(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
        error_ = "cannot write " + shown + ": it is a folder";
        return kExitCannotCreate;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Read-only: not to be replaced, whatever the process may do.
        if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
        error_ = "cannot replace " + shown + ": it is read-only";
        return kExitCannotCreate;
    }
    if (existing != INVALID_HANDLE_VALUE && GetFileType(existing) != FILE_TYPE_DISK) {
        // A device (NUL, CON, a pipe) takes what is written as it comes.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_WRONLY | _O_BINARY);
        stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (stream_ == nullptr) {
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(existing);
            error_ = "cannot write " + shown;
            return kExitCannotCreate;
        }
        direct_ = true;
        return 0;
    }
    if (existing != INVALID_HANDLE_VALUE) {
        // The locks other programs writing the file take: one over the whole file.
        OVERLAPPED whole{};
        const bool locked =
            !LockFileEx(existing, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole) &&
            GetLastError() == ERROR_LOCK_VIOLATION;
        if (!locked) UnlockFileEx(existing, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(existing);
        if (locked) {
            error_ = shown + " is locked by another program; run again when it is done";
            return kExitTempFail;
        }
        original_ = platform::identifyPath(target_);
    } else if (openError == ERROR_SHARING_VIOLATION || openError == ERROR_LOCK_VIOLATION) {
        error_ = shown + " is in use by another program; run again when it is done";
        return kExitTempFail;
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
        // There, and not to be written.
        error_ = "cannot replace " + shown + ": " + systemError(openError);
        return kExitCannotCreate;
    } else if (openError != ERROR_FILE_NOT_FOUND) {
        error_ = "cannot create " + shown + ": " + systemError(openError);
        return kExitCannotCreate;
    }

    platform::removeLeftovers(native.folder);
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD lastError = 0;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "%lx-%u%s", GetCurrentProcessId(), attempt, kSuffix);
        native.temporary = native.folder + kPrefix + suffix;
        // Shared for deleting: a handler removes it while it is still open.
        file = CreateFileA(native.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        lastError = GetLastError();
        if (file == INVALID_HANDLE_VALUE && lastError != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error_ = "cannot create a file in " +
                 terminalPath(native.folder.empty() ? "." : native.folder) + ": " +
                 systemError(lastError);
        native.temporary.clear();
        return kExitCannotCreate;
    }
    setLeftover(native.temporary.c_str());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    stream_ = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (stream_ == nullptr) {
        error_ = "cannot create " + terminalPath(native.temporary);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        abandon();
        return kExitCannotCreate;
    }
    return 0;
}

bool ReplacingFile::flush() {
    if (stream_ == nullptr) return false;
    errno = 0;
    if (std::fflush(stream_) == 0 && !std::ferror(stream_) &&
        (direct_ || _commit(_fileno(stream_)) == 0))
        return true;
    error_ = "cannot write " + terminalPath(path_) + ": " +
             (errno != 0 ? std::strerror(errno) : "write error");
    return false;
}

bool ReplacingFile::commit() {
    Native& native = *native_;
    if (stream_ == nullptr || !flush()) {
        abandon();
        return false;
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (direct_) {
        if (!closed) error_ = "cannot write " + terminalPath(path_);
        return closed;
    }
    if (!closed) {
        error_ = "cannot write " + terminalPath(path_);
        abandon();
        return false;
    }
    // The permissions of the file it replaces: the attributes but hidden.
    const DWORD attributes = GetFileAttributesA(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(native.temporary.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
    else
        SetFileAttributesA(native.temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExA(native.temporary.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error_ = "cannot replace " + terminalPath(path_) + ": " + systemError(GetLastError());
        abandon();
        return false;
    }
    native.temporary.clear();
    setLeftover(nullptr);
    return true;
}

void ReplacingFile::abandon() {
    Native& native = *native_;
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!native.temporary.empty()) {
        DeleteFileA(native.temporary.c_str());
        setLeftover(nullptr);
    }
    native.temporary.clear();
}

}  // namespace callbookhost
