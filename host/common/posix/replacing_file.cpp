// The POSIX side of ReplacingFile: mkstemp in the target's folder, fsync, rename.
#include "replacing_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text.hpp"

namespace callbookhost {
namespace platform {

std::FILE* createBeside(const std::string& path, std::string& temporary, std::string& error) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? "" : folder) + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        error = "cannot create a file in " + terminalPath(folder) + ": " + std::strerror(errno);
        return nullptr;
    }
    temporary = buffer.data();
    // The permissions of the file it replaces, or those a new file would get.
    struct stat existing;
    mode_t mode;
    if (stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::FILE* stream = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (stream == nullptr) {
        error = "cannot create " + terminalPath(temporary) + ": " + std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        temporary.clear();
    }
    return stream;
}

bool syncToDisk(std::FILE* stream) {
    return fsync(fileno(stream)) == 0;
}

bool renameOver(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = "cannot replace " + terminalPath(to) + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform
}  // namespace callbookhost
