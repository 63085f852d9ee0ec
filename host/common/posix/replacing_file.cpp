// The POSIX side of ReplacingFile. On Linux the new file has no name (O_TMPFILE) until it
// is complete, when it is linked in under a name of its own and renamed over the target:
// a run ended any way at all, even by SIGKILL or a power cut, leaves nothing behind.
// Where the file system has no unnamed files, it is created under a name of its own
// (.callbook-lookup-PID-XXXXXX), removed on every ending that can be caught, and a later
// run in the same folder removes such files that a process now gone left behind.
#include "replacing_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "exit_status.hpp"
#include "run_guard.hpp"
#include "text.hpp"

namespace callbookhost {

struct ReplacingFile::Native {
    std::string folder;      // the target's folder, with its slash ("" for the current one)
    std::string temporary;   // the new file's name, while it has one
    int fd = -1;             // the new file, or the device
    int lockFd = -1;         // the target, held open for its locks
    bool anonymous = false;  // the new file has no name yet
};

namespace {

constexpr char kPrefix[] = ".callbook-lookup-";
constexpr std::size_t kRandomLetters = 6;
constexpr int kMaxLinks = 40;  // as the system's own limit on links in a path
static_assert(sizeof kPrefix - 1 + 10 + 1 + kRandomLetters < 255, "fits any file name");

// When this process started, near enough: files of the pattern older than this are no
// run's of this process.
const std::time_t kStarted = std::time(nullptr);

std::string systemError(int code) {
    return std::strerror(code);
}

// `path` with the symbolic links of its last part followed, as far as they go (a link to
// a file not there yet gives the file it would be).
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) +
                               1);
        const ssize_t length = readlink(current.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size()) return current;
        const std::string to(link.data(), static_cast<std::size_t>(length));
        const std::size_t slash = current.rfind('/');
        current = to.front() == '/' || slash == std::string::npos
                      ? to
                      : current.substr(0, slash + 1) + to;
    }
    return current;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name of the pattern in `folder`, not taken when it was made.
std::string freshName(const std::string& folder) {
    static unsigned counter = 0;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long seed = static_cast<unsigned long>(now.tv_nsec) ^
                         (static_cast<unsigned long>(getpid()) << 16) ^ (++counter * 2654435761u);
    std::string name = folder + kPrefix + std::to_string(getpid()) + "-";
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        name += letters[seed % (sizeof letters - 1)];
        seed = seed / (sizeof letters - 1) + 0x9E3779B9u * (i + 1);
    }
    return name;
}

// The process id in a file name of the pattern, or 0 when the name is not one.
pid_t leftoverPid(const char* name) {
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    const char* at = name + sizeof kPrefix - 1;
    long pid = 0;
    const char* digits = at;
    while (*at >= '0' && *at <= '9' && at - digits < 10) pid = pid * 10 + (*at++ - '0');
    if (at == digits || *at != '-') return 0;
    ++at;
    for (std::size_t i = 0; i < kRandomLetters; ++i, ++at)
        if (!((*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z') ||
              (*at >= '0' && *at <= '9')))
            return 0;
    return *at == '\0' ? static_cast<pid_t>(pid) : 0;
}

// Whether the file at `path` (whose stat is `status`) is mounted over its folder's file
// system, which no rename can replace: another device, or (a file bound over another on
// the same device) another mount.
bool isMountPoint(const std::string& path, const std::string& folder, const struct stat& status) {
    const char* folderPath = folder.empty() ? "." : folder.c_str();
    struct stat folderStatus;
    if (stat(folderPath, &folderStatus) == 0 && folderStatus.st_dev != status.st_dev) return true;
#if defined(STATX_MNT_ID)
    struct statx file, dir;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
        statx(AT_FDCWD, folderPath, 0, STATX_MNT_ID, &dir) == 0 &&
        (file.stx_mask & dir.stx_mask & STATX_MNT_ID) != 0)
        return file.stx_mnt_id != dir.stx_mnt_id;
#else
    (void)path;
#endif
    return false;
}

// The signals that would end the process, held while the new file has a name.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2})
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &old_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t old_;
};

// Links the unnamed file `fd` in as `name`.
bool linkIn(int fd, const std::string& name) {
#if defined(AT_EMPTY_PATH)
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
#endif
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

namespace platform {

void removeLeftovers(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const pid_t pid = leftoverPid(entry->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        struct stat status;
        if (fstatat(dirFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() || status.st_mtime >= kStarted)
            continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

}  // namespace platform

ReplacingFile::ReplacingFile(std::string path)
    : path_(std::move(path)), native_(std::make_unique<Native>()) {}

ReplacingFile::~ReplacingFile() {
    abandon();
}

int ReplacingFile::open() {
    Native& native = *native_;
    target_ = followLinks(path_);
    native.folder = folderOf(target_);
    const std::string shown = terminalPath(path_);
    struct stat status;
    if (stat(target_.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error_ = "cannot write " + shown + ": it is a folder";
            return kExitCannotCreate;
        }
        if (!S_ISREG(status.st_mode)) {
            // A device, pipe or socket takes what is written as it comes.
            native.fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            stream_ = native.fd >= 0 ? fdopen(native.fd, "wb") : nullptr;
            if (stream_ == nullptr) {
                error_ = "cannot write " + shown + ": " + systemError(errno);
                if (native.fd >= 0) close(native.fd);
                native.fd = -1;
                return kExitCannotCreate;
            }
            direct_ = true;
            return 0;
        }
        // A log the user may not write is not replaced, whatever its folder allows.
        if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 ||
            (native.lockFd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0) {
            error_ = "cannot replace " + shown + ": " + systemError(errno);
            return kExitCannotCreate;
        }
        original_ = platform::identifyPath(target_);
        if (isMountPoint(target_, native.folder, status)) {
            error_ = "cannot replace " + shown + ": it is a mount point";
            return kExitCannotCreate;
        }
        // The locks that other programs writing the file may take; they are not relied on.
        struct flock range;
        std::memset(&range, 0, sizeof range);
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        if ((flock(native.lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
            (fcntl(native.lockFd, F_SETLK, &range) != 0 && (errno == EACCES || errno == EAGAIN))) {
            error_ = shown + " is locked by another program; run again when it is done";
            return kExitTempFail;
        }
    } else if (errno != ENOENT) {
        error_ = "cannot create " + shown + ": " + systemError(errno);
        return kExitCannotCreate;
    }

    const char* folder = native.folder.empty() ? "." : native.folder.c_str();
    int fd = -1;
#if defined(O_TMPFILE)
    fd = ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    native.anonymous = fd >= 0;
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error_ = "cannot create a file in " + terminalPath(folder) + ": " + systemError(errno);
        return kExitCannotCreate;
    }
#endif
    if (fd < 0) {
        platform::removeLeftovers(native.folder);
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const std::string name = freshName(native.folder);
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd >= 0) {
                native.temporary = name;
                setLeftover(name.c_str());
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            error_ = "cannot create a file in " + terminalPath(folder) + ": " + systemError(errno);
            return kExitCannotCreate;
        }
    }
    native.fd = fd;
    // The owner and group of the file it replaces where the process may set them, then
    // its permissions (which a change of owner may have cleared), or those a new file gets.
    mode_t mode;
    if (original_.exists) {
        if (fchown(fd, status.st_uid, status.st_gid) != 0 &&
            fchown(fd, (uid_t)-1, status.st_gid) != 0) {
            // Kept as the process's own: all it may do.
        }
        mode = status.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    stream_ = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (stream_ == nullptr) {
        error_ = "cannot create a file in " + terminalPath(folder) + ": " + systemError(errno);
        abandon();
        return kExitCannotCreate;
    }
    return 0;
}

bool ReplacingFile::flush() {
    if (stream_ == nullptr) return false;
    errno = 0;
    if (std::fflush(stream_) == 0 && !std::ferror(stream_) && (direct_ || fsync(native_->fd) == 0))
        return true;
    error_ = "cannot write " + terminalPath(path_) + ": " +
             (errno != 0 ? systemError(errno) : "write error");
    return false;
}

bool ReplacingFile::commit() {
    Native& native = *native_;
    if (stream_ == nullptr || !flush()) {
        abandon();
        return false;
    }
    if (direct_) {
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        native.fd = -1;
        if (!closed) error_ = "cannot write " + terminalPath(path_) + ": " + systemError(errno);
        return closed;
    }
    const std::string shown = terminalPath(path_);
    {
        // From here to the rename, the file has a name: the signals that would end the
        // run wait.
        HeldSignals held;
        if (native.anonymous) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                const std::string name = freshName(native.folder);
                if (linkIn(native.fd, name)) {
                    native.temporary = name;
                    setLeftover(name.c_str());
                    break;
                }
                if (errno != EEXIST) break;
            }
            if (native.temporary.empty()) {
                error_ = "cannot write " + shown + ": " + systemError(errno);
                abandon();
                return false;
            }
        }
        if (std::rename(native.temporary.c_str(), target_.c_str()) != 0) {
            error_ = "cannot replace " + shown + ": " + systemError(errno);
            abandon();
            return false;
        }
        native.temporary.clear();
        setLeftover(nullptr);
    }
    // The rename itself on the disk.
    const int folderFd =
        ::open(native.folder.empty() ? "." : native.folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    std::fclose(stream_);
    stream_ = nullptr;
    native.fd = -1;
    if (native.lockFd >= 0) close(native.lockFd);
    native.lockFd = -1;
    return true;
}

void ReplacingFile::abandon() {
    Native& native = *native_;
    if (stream_ != nullptr)
        std::fclose(stream_);
    else if (native.fd >= 0)
        close(native.fd);
    stream_ = nullptr;
    native.fd = -1;
    if (!native.temporary.empty()) {
        unlink(native.temporary.c_str());
        setLeftover(nullptr);
    }
    native.temporary.clear();
    if (native.lockFd >= 0) close(native.lockFd);
    native.lockFd = -1;
}

}  // namespace callbookhost
