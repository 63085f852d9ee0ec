// The Windows side of FileIdentity: GetFileInformationByHandle, on a handle of the path
// opened for no access at all (which any sharing allows).
#include "file_identity.hpp"

#include <io.h>
#include <windows.h>

namespace callbookhost {
namespace platform {
namespace {

FileIdentity fromHandle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        // Not a file on a disk (a pipe, a console, NUL): it exists, and is not regular.
        identity.exists = handle != INVALID_HANDLE_VALUE && GetFileType(handle) != 0;
        return identity;
    }
    identity.exists = true;
    identity.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity.regular = !identity.directory && GetFileType(handle) == FILE_TYPE_DISK;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    return identity;
}

}  // namespace

FileIdentity identifyPath(const std::string& path) {
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileIdentity();
    const FileIdentity identity = fromHandle(handle);
    CloseHandle(handle);
    return identity;
}

FileIdentity identifyStream(std::FILE* stream) {
    return fromHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

}  // namespace platform
}  // namespace callbookhost
