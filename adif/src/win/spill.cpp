/*
 * Keeps bytes in a temporary file that is appended to at its end and read back at any offset. A
 * successful open must come before append or read, which share its handle and pass an explicit
 * position with each call, so neither depends on where the other left off. Failures go through one
 * place that stores a message and yields false.
 */
#include "../spill.hpp"

#include <windows.h>

#include <string>

namespace adif::detail {
namespace {

// The offset split in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

// At most this much a call, which takes a DWORD.
constexpr std::size_t kMostACall = std::size_t{1} << 30;

}  // namespace

SpillFile::~SpillFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool SpillFile::fail(const char* what) {
    // Read before any other system call, which could replace the code.
    const DWORD code = GetLastError();
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // System messages end in a full stop and a line break, which would spoil a one-line error.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    if (reason.empty()) reason = "error " + std::to_string(code);
    error_ = std::string(what) + ": " + reason;
    return false;
}

bool SpillFile::open() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"oxa", 0, path) == 0)
        return fail("cannot create a temporary file");
    // Deleted by the system when the last handle closes, the program killed or not.
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("cannot create a temporary file");
        // GetTempFileNameW has already created the file, so it would stay behind; deleted only
        // after fail has read the error code.
        DeleteFileW(path);
        return false;
    }
    handle_ = file;
    return true;
}

bool SpillFile::append(const char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(size < kMostACall ? size : kMostACall);
        OVERLAPPED where = at(size_);
        DWORD wrote = 0;
        // A write of no bytes counts as failure, or the loop would never end.
        if (!WriteFile(handle_, bytes, part, &wrote, &where) || wrote == 0)
            return fail("cannot write a temporary file");
        bytes += wrote;
        size -= wrote;
        // Advanced per part, so after a failure it still counts just the bytes written.
        size_ += wrote;
    }
    return true;
}

bool SpillFile::read(std::uint64_t offset, char* into, std::size_t size) {
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(size < kMostACall ? size : kMostACall);
        OVERLAPPED where = at(offset);
        DWORD got = 0;
        // Reaching the end of the file before size bytes is a failure too.
        if (!ReadFile(handle_, into, part, &got, &where) || got == 0)
            return fail("cannot read a temporary file");
        into += got;
        size -= got;
        offset += got;
    }
    return true;
}

}  // namespace adif::detail
