// The file a program's output goes to, put in place only when the output is complete: a
// regular file is written as a new file in the folder of its final path and renamed over
// that path at the end, so that a failed or interrupted run leaves the old file as it
// was, with nothing beside it; the path may be the very file the program is reading.
// A symbolic link is followed and its target replaced. A device, pipe or socket is
// written to directly and never replaced.
#ifndef ORLIXCALLBOOK_HOST_REPLACING_FILE_HPP
#define ORLIXCALLBOOK_HOST_REPLACING_FILE_HPP

#include <cstdio>
#include <memory>
#include <string>

#include "file_identity.hpp"

namespace callbookhost {

class ReplacingFile {
  public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Checks that the path can be replaced (or written, for a device) and creates the new
    // file, opened for binary writing, with the owner, group and permissions of the file
    // it replaces where the process may set them. Returns 0; 73 (kExitCannotCreate) when
    // the path is a folder, a mount point, a file the user may not write or in a folder
    // where no file can be created; 75 (kExitTempFail) when another program holds a lock
    // on the file. error() says why.
    int open();
    std::FILE* stream() const { return stream_; }

    // Whether the path is an existing regular file of at least one byte, which commit()
    // would replace.
    bool replacesContent() const { return original_.regular && original_.size > 0; }
    // The file at the path as open() found it; exists is false for a new file or a device.
    const FileIdentity& original() const { return original_; }
    // Whether the path is still what open() found: the same file, of the same size and
    // last written at the same time, or still no file. True for a device.
    bool unchanged() const;

    // Flushes what is written to the disk; the file stays open. False with error().
    bool flush();
    // Puts the file in place of the path (flushing it first), or closes a device. False
    // with error() (and the new file removed) when that fails.
    bool commit();
    // Closes and removes the new file, if there is one; the path stays as it was.
    void abandon();

    const std::string& path() const { return path_; }
    // The file replaced: the path with its symbolic links followed.
    const std::string& target() const { return target_; }
    const std::string& error() const { return error_; }

    struct Native;  // what the platform keeps of an open file

  private:
    std::string path_;
    std::string target_;
    std::FILE* stream_ = nullptr;
    bool direct_ = false;  // a device, written to directly
    FileIdentity original_;
    std::unique_ptr<Native> native_;
    std::string error_;
};

namespace platform {
// Removes from `folder` (a path ending in its separator, or "" for the current folder)
// the new files an earlier run left where the system has no unnamed files: files of the
// exact name pattern, regular, the user's own, last written before this process started,
// of a process that is gone. ReplacingFile::open() calls it before it makes a new file
// there.
void removeLeftovers(const std::string& folder);
}  // namespace platform

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_REPLACING_FILE_HPP
