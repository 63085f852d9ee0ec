// The POSIX side of FileIdentity: stat and fstat.
#include "file_identity.hpp"

#include <sys/stat.h>

namespace callbookhost {
namespace platform {
namespace {

FileIdentity fromStat(const struct stat& status) {
    FileIdentity identity;
    identity.exists = true;
    identity.regular = S_ISREG(status.st_mode);
    identity.directory = S_ISDIR(status.st_mode);
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::uint64_t>(status.st_size);
    // Seconds and nanoseconds joined in one count, so times within the same second still differ: 2
    // s and 5 ns give 2000000005.
    identity.modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return identity;
}

}  // namespace

// stat follows symbolic links, so a link gets the identity of its target; any failure gives a
// default FileIdentity.
FileIdentity identifyPath(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? fromStat(status) : FileIdentity();
}

// Asks about the open descriptor, so renaming the path meanwhile does not matter.
FileIdentity identifyStream(std::FILE* stream) {
    struct stat status;
    return fstat(fileno(stream), &status) == 0 ? fromStat(status) : FileIdentity();
}

}  // namespace platform
}  // namespace callbookhost
