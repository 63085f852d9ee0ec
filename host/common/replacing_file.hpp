// A file written under a temporary name in the folder of its final path and renamed over
// that path only when it is complete: a failed run leaves the old file as it was and no
// temporary file behind, and the path may be the very file the program is reading.
#ifndef ORLIXCALLBOOK_HOST_REPLACING_FILE_HPP
#define ORLIXCALLBOOK_HOST_REPLACING_FILE_HPP

#include <cstdio>
#include <string>

namespace callbookhost {

class ReplacingFile {
  public:
    explicit ReplacingFile(std::string path) : path_(std::move(path)) {}
    ~ReplacingFile() { abandon(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file, opened for binary writing; the file it replaces keeps
    // its permissions. False with error() when it cannot be created.
    bool open();
    std::FILE* stream() const { return stream_; }

    // Flushes the file to the disk, closes it and renames it over the path. False with
    // error() (and the temporary file removed) when any of that fails.
    bool commit();

    // Closes and removes the temporary file, if there is one.
    void abandon();

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    std::string error_;
};

namespace platform {
// Creates a new, empty file in the folder of `path` with a name of its own, opened for
// binary writing, with the permissions of the file at `path` when there is one; sets
// `temporary` to its name. Null with `error` set when it cannot.
std::FILE* createBeside(const std::string& path, std::string& temporary, std::string& error);
// Writes what the system holds of `stream` to the disk.
bool syncToDisk(std::FILE* stream);
// Renames `from` over `to`, replacing the file at `to`.
bool renameOver(const std::string& from, const std::string& to, std::string& error);
}  // namespace platform

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_REPLACING_FILE_HPP
