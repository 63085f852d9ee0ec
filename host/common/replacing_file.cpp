#include "replacing_file.hpp"

#include <cerrno>
#include <cstring>

#include "text.hpp"

namespace callbookhost {

bool ReplacingFile::open() {
    stream_ = platform::createBeside(path_, temporary_, error_);
    return stream_ != nullptr;
}

bool ReplacingFile::commit() {
    if (stream_ == nullptr) return false;
    errno = 0;
    const bool written =
        std::fflush(stream_) == 0 && !std::ferror(stream_) && platform::syncToDisk(stream_);
    const int writeError = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!written || !closed) {
        error_ = "cannot write " + terminalPath(path_) + ": " +
                 (writeError != 0 ? std::strerror(writeError) : "write error");
        std::remove(temporary_.c_str());
        return false;
    }
    if (!platform::renameOver(temporary_, path_, error_)) {
        std::remove(temporary_.c_str());
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFile::abandon() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

}  // namespace callbookhost
