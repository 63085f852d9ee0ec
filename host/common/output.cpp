#include "output.hpp"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "terminal.hpp"

namespace callbookhost {
namespace {
constexpr std::size_t kBlockSize = 1 << 16;
}

Output::Output(bool binary) : stream_(stdout) {
#if defined(_WIN32)
    if (binary) _setmode(_fileno(stdout), _O_BINARY);
#else
    (void)binary;
#endif
    terminal_ = isTerminal(stream_);
    if (!terminal_) std::setvbuf(stream_, nullptr, _IOFBF, kBlockSize);
}

Output::Output(std::FILE* stream, std::string name)
    : stream_(stream), name_(std::move(name)), owned_(false) {
    terminal_ = isTerminal(stream_);
    if (!terminal_) std::setvbuf(stream_, nullptr, _IOFBF, kBlockSize);
}

void Output::fail(const char* what, int error) {
    if (!error_.empty()) return;
    error_ = std::string("cannot ") + what + " " + name_ + ": " +
             (error != 0 ? std::strerror(error) : "write error");
}

bool Output::write(std::string_view bytes) {
    if (failed() || closed_) return false;
    if (bytes.empty()) return true;
    wrote_ = true;
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    if (written != bytes.size() || std::ferror(stream_)) fail("write", errno);
    return !failed();
}

bool Output::flushIfTerminal() {
    if (!terminal_ || failed() || closed_) return !failed();
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail("write", errno);
    return !failed();
}

bool Output::close() {
    if (closed_) return !failed();
    closed_ = true;
    errno = 0;
    // fflush returns 0 after a write that failed earlier; ferror still says so.
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail("write", errno);
    if (!owned_) return !failed();
    errno = 0;
    // A standard output that was closed before the program started is no failure of a
    // program that had nothing to write to it.
    if (std::fclose(stream_) != 0 && (wrote_ || errno != EBADF)) fail("close", errno);
    return !failed();
}

}  // namespace callbookhost
