// The POSIX side of the standard streams: /dev/null on the closed ones, dup and dup2 to
// set standard output aside.
#include "standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace callbookhost {
namespace {

constexpr int kStreams = 3;
bool closedAtStart[kStreams] = {false, false, false};

}  // namespace

bool guardStandardStreams() {
    bool all = true;
    for (int fd = 0; fd < kStreams; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closedAtStart[fd] = true;
        // The lowest free descriptor is the one that is closed: 0 before 1 before 2.
        const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened != fd) {
            if (opened >= 0) close(opened);
            all = false;
        }
    }
    return all;
}

bool standardStreamWasClosed(int fd) {
    return fd >= 0 && fd < kStreams && closedAtStart[fd];
}

std::FILE* takeStandardOutput(bool discard, std::string& error) {
    std::fflush(stdout);
    const int own = fcntl(1, F_DUPFD_CLOEXEC, kStreams);
    if (own < 0) {
        error = std::string("cannot set standard output aside: ") + std::strerror(errno);
        return nullptr;
    }
    const int aside = discard ? open("/dev/null", O_WRONLY | O_CLOEXEC) : 2;
    if (aside < 0 || dup2(aside, 1) < 0) {
        error = std::string("cannot set standard output aside: ") + std::strerror(errno);
        if (discard && aside >= 0) close(aside);
        close(own);
        return nullptr;
    }
    if (discard) close(aside);
    std::FILE* stream = fdopen(own, "wb");
    if (stream == nullptr) {
        error = std::string("cannot set standard output aside: ") + std::strerror(errno);
        close(own);
    }
    return stream;
}

}  // namespace callbookhost
