/*
 * Holds bytes in a temporary file and reads them back by offset, through one descriptor that the
 * destructor closes. open() has to succeed first; append() then writes at size_, and read() takes
 * a range already appended. Both pass their own offset, so neither depends on a file position.
 */
#include "../spill.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace adif::detail {
namespace {

std::string temporaryFolder() {
    // The first variable set and not empty wins: an empty TMPDIR falls through to TMP.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

}  // namespace

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SpillFile::fail(const char* what) {
    // Reads errno, so it has to follow the failed call closely.
    error_ = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool SpillFile::open() {
    const std::string folder = temporaryFolder();
#if defined(O_TMPFILE)
    // A file that never has a name; not every file system makes one.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return true;
#endif
    // Else a file made with a name of its own and unlinked at once.
    std::string path = folder + "/orlix-adif-XXXXXX";
    // mkstemp writes the real name over the X's in place, and unlink needs that name.
    fd_ = ::mkstemp(&path[0]);
    if (fd_ < 0) return fail(("cannot create a temporary file in " + folder).c_str());
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    ::unlink(path.c_str());
    return true;
}

bool SpillFile::append(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::pwrite(fd_, bytes, size, static_cast<off_t>(size_));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so fail() is given one.
            if (wrote == 0) errno = ENOSPC;
            return fail("cannot write a temporary file");
        }
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
        // Moves with each partial write: after 60 of 100 bytes, the other 40 go 60 further on.
        size_ += static_cast<std::uint64_t>(wrote);
    }
    return true;
}

bool SpillFile::read(std::uint64_t offset, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The file ended before the range was filled, which is a failure here, not a short
            // read.
            if (got == 0) errno = EIO;
            return fail("cannot read a temporary file");
        }
        into += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

static_assert(sizeof(off_t) >= 8, "a temporary file may be larger than 4 GiB");

}  // namespace adif::detail
