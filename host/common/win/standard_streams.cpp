// The Windows side of the standard streams: NUL on the C runtime descriptors and process
// handles that are missing, _dup and _dup2 (and SetStdHandle, for a module that writes to
// the handle itself) to set standard output aside.
#include "standard_streams.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace callbookhost {
namespace {

constexpr int kStreams = 3;
bool closedAtStart[kStreams] = {false, false, false};
constexpr DWORD kStandardHandles[kStreams] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                              STD_ERROR_HANDLE};

bool validHandle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

bool guardStandardStreams() {
    bool all = true;
    for (int fd = 0; fd < kStreams; ++fd) {
        // A process handle that is missing: NUL, the other way round.
        if (!validHandle(GetStdHandle(kStandardHandles[fd]))) {
            HANDLE null =
                CreateFileA("NUL", fd == 0 ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (validHandle(null))
                SetStdHandle(kStandardHandles[fd], null);
            else
                all = false;
        }
        // A C runtime descriptor that is missing. (msvcrt keeps the slot of a handle that
        // was missing at its start as taken, marked -2, and fails on its use; it never
        // gives that slot to a file.)
        const intptr_t handle = _get_osfhandle(fd);
        if (validHandle(reinterpret_cast<HANDLE>(handle))) continue;
        closedAtStart[fd] = true;
        const int opened = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
        if (opened < 0) {
            all = false;
            continue;
        }
        if (opened != fd) {
            if (_dup2(opened, fd) != 0) all = false;
            _close(opened);
        }
    }
    return all;
}

bool standardStreamWasClosed(int fd) {
    return fd >= 0 && fd < kStreams && closedAtStart[fd];
}

std::FILE* takeStandardOutput(bool discard, std::string& error) {
    std::fflush(stdout);
    const int own = _dup(1);
    if (own < 0) {
        error = std::string("cannot set standard output aside: ") + std::strerror(errno);
        return nullptr;
    }
    const int aside = discard ? _open("NUL", _O_WRONLY | _O_BINARY) : 2;
    if (aside < 0 || _dup2(aside, 1) != 0) {
        error = std::string("cannot set standard output aside: ") + std::strerror(errno);
        if (discard && aside >= 0) _close(aside);
        _close(own);
        return nullptr;
    }
    if (discard) _close(aside);
    // A module that writes to the process's handle rather than through the C runtime.
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    std::FILE* stream = _fdopen(own, "wb");
    if (stream == nullptr) {
        error = std::string("cannot set standard output aside: ") + std::strerror(errno);
        _close(own);
        return nullptr;
    }
    _setmode(own, _O_BINARY);
    return stream;
}

}  // namespace callbookhost
