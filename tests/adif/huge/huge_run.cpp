// Runs a command on a log too large to keep in the repository, made as the command reads
// it, and checks what the command writes against what it must write, as it writes it:
//
//   huge_run --in TEMPLATE --expect TEMPLATE --size BYTES --peak-below MIB
//            [--kill-after BYTES --folder DIR] -- COMMAND [ARGS...]
//
// In both templates {LENGTH} stands for BYTES in decimal, {DATA} for BYTES bytes of every
// value, {TEXT} for BYTES bytes of letters, blanks and line breaks and {ZERO} for BYTES zero
// bytes. The command gets the log on standard input; its standard output must be the
// expected one byte for byte, its exit status 0 and its most resident memory (as the
// system counts it for a child) under MIB mebibytes. With --kill-after, the command is
// killed once that much of the log is written to it, and DIR (where it keeps temporary
// files) must then be empty. Prints what it measured; exits 0 when all holds, else 1.
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A template's bytes, made piece by piece: its text, with each marker made as it comes.
class Expanded {
  public:
    Expanded(const std::string& text, std::uint64_t size) : size_(size) {
        const char* const markers[] = {"{LENGTH}", "{DATA}", "{TEXT}", "{ZERO}"};
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t next = std::string::npos;
            int which = -1;
            for (int m = 0; m < 4; ++m) {
                const std::size_t found = text.find(markers[m], at);
                if (found < next) {
                    next = found;
                    which = m;
                }
            }
            pieces_.push_back({text.substr(at, next - at), -1});
            if (which < 0) break;
            if (which == 0)
                pieces_.push_back({std::to_string(size), -1});
            else
                pieces_.push_back({{}, which});
            at = next + std::strlen(markers[which]);
        }
    }

    // Up to `room` next bytes into `into`; 0 at the end.
    std::size_t next(char* into, std::size_t room) {
        while (piece_ < pieces_.size()) {
            const Piece& piece = pieces_[piece_];
            const std::uint64_t length = piece.made < 0 ? piece.text.size() : size_;
            if (at_ == length) {
                ++piece_;
                at_ = 0;
                continue;
            }
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(room, length - at_));
            for (std::size_t i = 0; i < count; ++i) into[i] = byte(piece, at_ + i);
            at_ += count;
            return count;
        }
        return 0;
    }

  private:
    struct Piece {
        std::string text;
        int made;  // 1 data, 2 text, 3 zeros; -1 for text as it stands
    };
    static char byte(const Piece& piece, std::uint64_t i) {
        static const char kText[] = "made by a test, line after line\r\n";
        switch (piece.made) {
            case 1:
                return static_cast<char>((i * 7 + i / 4099) & 0xFF);
            case 2:
                return kText[i % (sizeof kText - 1)];
            case 3:
                return '\0';
            default:
                return piece.text[static_cast<std::size_t>(i)];
        }
    }

    std::vector<Piece> pieces_;
    std::uint64_t size_;
    std::size_t piece_ = 0;
    std::uint64_t at_ = 0;
};

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "huge_run: cannot read %s\n", path);
        std::exit(1);
    }
    return text.str();
}

int usage() {
    std::fprintf(stderr,
                 "usage: huge_run --in TEMPLATE --expect TEMPLATE --size BYTES --peak-below MIB "
                 "[--kill-after BYTES --folder DIR] -- COMMAND [ARGS...]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char *in = nullptr, *expect = nullptr, *folder = nullptr;
    std::uint64_t size = 0, killAfter = 0;
    long peakBelow = 0;
    int command = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--") {
            command = i + 1;
            break;
        }
        if (option == "--in")
            in = argv[i + 1];
        else if (option == "--expect")
            expect = argv[i + 1];
        else if (option == "--size")
            size = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--peak-below")
            peakBelow = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--kill-after")
            killAfter = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--folder")
            folder = argv[i + 1];
        else
            return usage();
    }
    if (in == nullptr || expect == nullptr || size == 0 || peakBelow <= 0 || command == 0 ||
        command >= argc || (killAfter > 0 && folder == nullptr))
        return usage();
    Expanded input(readFile(in), size), expected(readFile(expect), size);

    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return std::perror("pipe"), 1;
    const pid_t child = fork();
    if (child < 0) return std::perror("fork"), 1;
    if (child == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        execv(argv[command], argv + command);
        std::perror(argv[command]);
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    signal(SIGPIPE, SIG_IGN);

    std::uint64_t written = 0;
    bool killed = false;
    std::thread writer([&] {
        std::vector<char> block(1 << 20);
        for (std::size_t got; (got = input.next(block.data(), block.size())) > 0;) {
            for (std::size_t at = 0; at < got;) {
                const ssize_t wrote = write(toChild[1], block.data() + at, got - at);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) {
                    close(toChild[1]);
                    return;
                }
                at += static_cast<std::size_t>(wrote);
                written += static_cast<std::uint64_t>(wrote);
            }
            if (killAfter > 0 && written >= killAfter && !killed) {
                killed = true;
                kill(child, SIGKILL);
            }
        }
        close(toChild[1]);
    });

    // The output, compared as it comes; the first byte that differs.
    std::vector<char> got(1 << 20), want(1 << 20);
    std::uint64_t outSize = 0, differsAt = UINT64_MAX;
    std::size_t wantHeld = 0, wantAt = 0;
    for (;;) {
        const ssize_t count = read(fromChild[0], got.data(), got.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i, ++outSize) {
            if (differsAt != UINT64_MAX) continue;
            if (wantAt == wantHeld) {
                wantHeld = expected.next(want.data(), want.size());
                wantAt = 0;
            }
            if (wantHeld == 0 || got[i] != want[wantAt++]) differsAt = outSize;
        }
    }
    if (differsAt == UINT64_MAX && (wantAt < wantHeld || expected.next(want.data(), 1) > 0))
        differsAt = outSize;  // the output is short
    close(fromChild[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    writer.join();

    const long peak = usage.ru_maxrss / 1024;  // kibibytes on Linux
    std::printf("huge_run: %llu bytes in, %llu bytes out, peak resident memory %ld MiB\n",
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(outSize),
                peak);
    bool fine = true;
    if (killAfter > 0) {
        if (!killed || !WIFSIGNALED(status)) {
            std::fprintf(stderr, "huge_run: the command ended before it was killed\n");
            fine = false;
        }
        for (const auto& left : std::filesystem::directory_iterator(folder)) {
            std::fprintf(stderr, "huge_run: left behind: %s\n", left.path().c_str());
            fine = false;
        }
        return fine ? 0 : 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "huge_run: the command ended with status %d\n",
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        fine = false;
    }
    if (differsAt != UINT64_MAX) {
        std::fprintf(stderr, "huge_run: the output differs from the expected at byte %llu\n",
                     static_cast<unsigned long long>(differsAt));
        fine = false;
    }
    if (peak >= peakBelow) {
        std::fprintf(stderr, "huge_run: peak resident memory %ld MiB, not under %ld MiB\n", peak,
                     peakBelow);
        fine = false;
    }
    return fine ? 0 : 1;
}
