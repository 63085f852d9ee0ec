// Which file a path or an open stream is, and how it stood when it was looked at: what a
// program compares to see that a file it read or is about to replace is still the one it
// found, unchanged.
#ifndef ORLIXCALLBOOK_HOST_FILE_IDENTITY_HPP
#define ORLIXCALLBOOK_HOST_FILE_IDENTITY_HPP

#include <cstdint>
#include <cstdio>
#include <string>

namespace callbookhost {

struct FileIdentity {
    bool exists = false;                 // false: no such file, or it could not be looked at
    bool regular = false;                // a regular file (not a folder, device, pipe or socket)
    bool directory = false;              // a folder
    std::uint64_t device = 0, file = 0;  // the volume and the file on it
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // the last write, in the system's finest unit

    // Whether both are the same existing file.
    bool sameFile(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && file == other.file;
    }
    // Whether both are the same file, of the same size and last written at the same time.
    bool unchanged(const FileIdentity& other) const {
        return sameFile(other) && size == other.size && modified == other.modified;
    }
};

namespace platform {
// The file at `path`, symbolic links followed.
FileIdentity identifyPath(const std::string& path);
// The file `stream` reads or writes.
FileIdentity identifyStream(std::FILE* stream);
}  // namespace platform

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_FILE_IDENTITY_HPP
