// The POSIX runner: the check runs in a forked child whose standard input, output and
// error are the null device, and which reports on a pipe of its own that no program it
// starts inherits. The child's end is its exit: a process it left behind holding the pipe
// keeps no one waiting.
#include "runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "child_protocol.hpp"
#include "fault_trap.hpp"

namespace callbookcheck {
namespace {

void writeAll(int fd, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t wrote = write(fd, at, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        at += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

[[noreturn]] void beChild(const Check& check, const Settings& settings, int report) {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
    }
    installFaultTrap(static_cast<std::uintptr_t>(report));
    Subject subject(settings,
                    [report](const std::string& what) { writeAll(report, stepLine(what)); });
    writeAll(report, resultLine(runCheck(check, subject)));
    // At once, the module still loaded: unloading it is the reload check's to try.
    _exit(0);
}

// Reads what is in the pipe now, without waiting.
bool readSome(int fd, std::string& into) {
    char block[4096];
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return false;
    into.append(block, static_cast<std::size_t>(got));
    return true;
}

}  // namespace

ChildEnd runInChild(const Check& check, const Settings& settings) {
    ChildEnd end;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        end.error = "cannot create a pipe";
        return end;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        end.error = "cannot fork";
        return end;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        beChild(check, settings, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    const int report = pipeEnds[0];
    fcntl(report, F_SETFL, fcntl(report, F_GETFL) | O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeout);
    int status = 0;
    bool ended = false;
    for (;;) {
        pollfd wait{report, POLLIN, 0};
        poll(&wait, 1, 20);
        while (readSome(report, end.report)) {
        }
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    if (!ended) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        end.how = ChildEnd::How::TimedOut;
    }
    while (readSome(report, end.report)) {
    }
    close(report);
    if (ended && WIFSIGNALED(status)) {
        end.how = ChildEnd::How::Signalled;
        end.code = static_cast<unsigned long>(WTERMSIG(status));
    } else if (ended) {
        end.how = ChildEnd::How::Exited;
        end.code = static_cast<unsigned long>(WEXITSTATUS(status));
    }
    return end;
}

}  // namespace callbookcheck
