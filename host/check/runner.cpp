/*
 * Runs one check in the calling process or in a child, and turns the way the child ended into an
 * Outcome. The child writes step lines as it goes and a result line last; the parent collects them
 * under a deadline, and parseReport then picks out the last step and the result. On Windows the
 * child is this program started again with a command line naming the check and the module;
 * elsewhere it is a fork that already has everything in memory. A timeout outranks a reported
 * result, and a result counts only if the child exited with status 0.
 */
#include "runner.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace callbookcheck {

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // Where plain char is signed, a byte such as 0xE9 is negative and would index before the
        // table; as unsigned it gives 14 and 9, "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

// Takes digits of either case: "4a4B" gives 4 * 16 + 10 = 74 and 4 * 16 + 11 = 75, the text "JK".
// After an invalid digit `bytes` holds what was decoded up to there, so use it only when this
// returns true.
bool fromHex(const std::string& hex, std::string& bytes) {
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = value(hex[i]), low = value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

namespace {

// What a child reports, a line each: "step TEXT" before each risky call, then
// "result STATUS DETAIL".
std::string resultLine(const Outcome& outcome) {
    // parseReport splits this at the first blank after the status word and stops at the newline,
    // so the word must hold no blank and the detail must stay on one line.
    return std::string("result ") + statusWord(outcome.status) + " " + outcome.detail + "\n";
}

// An exception derived from std::exception becomes a failed outcome, so the child still sends a
// result line and is not taken for crashed.
Outcome runGuarded(const Check& check, Subject& subject) {
    try {
        return check.run(subject);
    } catch (const std::exception& error) {
        return {Status::Fail, std::string("the check failed: ") + error.what()};
    }
}

// Reads the child's report; `ended` says whether a result line came.
Outcome parseReport(const std::string& report, std::string& lastStep, bool& ended) {
    Outcome outcome{Status::Fail, "no result"};
    ended = false;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        // A child that dies in the middle of a write leaves a last line without its newline; that
        // tail is parsed like any other line.
        if (end == std::string::npos) end = report.size();
        std::string line = report.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.compare(0, 5, "step ") == 0) {
            lastStep = line.substr(5);
        } else if (line.compare(0, 7, "result ") == 0) {
            // The word starts at 7, after "result ". With a four-letter word the blank is at 11
            // and 11 - 7 = 4 characters are taken; without a blank the word runs to the end and
            // the detail is empty.
            const std::size_t blank = line.find(' ', 7);
            const std::string word =
                line.substr(7, blank == std::string::npos ? std::string::npos : blank - 7);
            // A word parseStatus rejects does not set `ended`, so such a line does not count as a
            // result.
            if (parseStatus(word, outcome.status)) {
                outcome.detail = blank == std::string::npos ? "" : line.substr(blank + 1);
                ended = true;
            }
        }
    }
    return outcome;
}

// The outcome of a child that ended without a result: `what` happened during the last
// step it reported.
Outcome crashed(const Check& check, const std::string& what, const std::string& lastStep) {
    const std::string detail = "crashed: " + what + (lastStep.empty() ? "" : " (" + lastStep + ")");
    return {check.crashIsNote ? Status::Note : Status::Fail, detail};
}

// Unlike a crash, a timeout is a failure even for a check with crashIsNote set.
Outcome timedOut(int timeoutSeconds, const std::string& lastStep) {
    return {Status::Fail, "timed out after " + std::to_string(timeoutSeconds) + " s" +
                              (lastStep.empty() ? "" : " (" + lastStep + ")")};
}

}  // namespace

// No child stands in between: a crash in the check ends the caller, and no deadline applies.
Outcome runHere(const Check& check, const Settings& settings) {
    Subject subject(settings, nullptr);
    return runGuarded(check, subject);
}

#if defined(_WIN32)

namespace {

// One argument quoted so that the C runtime's parser gives it back exactly.
std::string quoteArgument(const std::string& argument) {
    // An empty argument needs the quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal to the parser unless a quote follows. One backslash before a
        // quote becomes 1 * 2 + 1 = 3: a pair for the backslash itself and one to escape the
        // quote.
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled to keep them from
    // escaping it.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// A crash in the child ends it with the exception's code as its exit status, without the
// system's crash dialog or debugger.
LONG WINAPI exitWithExceptionCode(EXCEPTION_POINTERS* info) {
    // TerminateProcess does not flush the C runtime's buffers, so pending report text has to go
    // out first.
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int runAsChild(const Check& check, const Settings& settings) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(exitWithExceptionCode);
    _setmode(_fileno(stdout), _O_BINARY);
    Subject subject(settings, [](const std::string& what) {
        std::printf("step %s\n", what.c_str());
        // Standard output to a pipe is buffered; without the flush a crash in the next call would
        // lose the very step that explains it.
        std::fflush(stdout);
    });
    const Outcome outcome = runGuarded(check, subject);
    std::fputs(resultLine(outcome).c_str(), stdout);
    // If the result could not be written, the nonzero status keeps the parent from accepting the
    // report.
    return std::fflush(stdout) == 0 ? 0 : 74;
}

Outcome runIsolated(const Check& check, const Settings& settings, int timeoutSeconds) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A path that does not fit is cut off and the returned length equals the buffer size, so that
    // case is refused as well.
    if (length == 0 || length >= MAX_PATH)
        return {Status::Fail, "cannot find this program's own file"};
    // The call and context travel as hex so that blanks, quotes and other bytes survive the
    // command line; "-" stands for an empty one, which would otherwise leave its option without a
    // value.
    std::string command = quoteArgument(self) + " --run-check " + check.name + " --call-hex " +
                          (settings.call.empty() ? "-" : toHex(settings.call)) + " --context-hex " +
                          (settings.context.empty() ? "-" : toHex(settings.context)) + " --bind " +
                          callbookhost::bindingWord(settings.binding) + " --threads " +
                          std::to_string(settings.threads) + " -- " +
                          quoteArgument(settings.module);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
        return {Status::Fail, "cannot create a pipe"};
    // Both ends were created inheritable; the child needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessA takes the command line as a writable buffer, hence the terminated copy.
    std::vector<char> commandLine(command.begin(), command.end());
    commandLine.push_back('\0');
    const BOOL started = CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return {Status::Fail,
                "cannot start a child process (error " + std::to_string(GetLastError()) + ")"};
    }
    CloseHandle(process.hThread);

    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool expired = false;
    char block[4096];
    for (;;) {
        DWORD available = 0;
        // ReadFile would block on an empty pipe and a hung child would then outlast the deadline,
        // so it is called only when bytes are waiting. Draining in each round also keeps a
        // talkative child from stalling on a full pipe.
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD got = 0;
            if (!ReadFile(readEnd, block, sizeof block, &got, nullptr) || got == 0) break;
            report.append(block, got);
        }
        // The 20 ms wait also sets the pace at which the pipe and the deadline are looked at.
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            expired = true;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    // What is still in the pipe, without waiting for a process the module may have left
    // holding its other end.
    DWORD available = 0, got = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(readEnd, block, sizeof block, &got, nullptr) && got > 0)
        report.append(block, got);
    CloseHandle(readEnd);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);

    std::string lastStep;
    bool ended = false;
    const Outcome outcome = parseReport(report, lastStep, ended);
    if (expired) return timedOut(timeoutSeconds, lastStep);
    if (ended && exitCode == 0) return outcome;
    char what[48];
    // Windows error exceptions have the top two bits set: an access violation prints as "exception
    // 0xC0000005", while a smaller code such as 3 prints as "exit status 3".
    if (exitCode >= 0xC0000000u)
        std::snprintf(what, sizeof what, "exception 0x%08lX", static_cast<unsigned long>(exitCode));
    else
        std::snprintf(what, sizeof what, "exit status %lu", static_cast<unsigned long>(exitCode));
    return crashed(check, what, lastStep);
}

#else

int runAsChild(const Check&, const Settings&) {
    return 64;  // children are forked here, never started again
}

namespace {

// write may take only part of the text, so the loop goes on from where it stopped; on an error the
// rest is dropped.
void writeAll(int fd, const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t wrote = write(fd, at, left);
        if (wrote <= 0) return;
        at += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

}  // namespace

Outcome runIsolated(const Check& check, const Settings& settings, int timeoutSeconds) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {Status::Fail, "cannot create a pipe"};
    // Output still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {Status::Fail, "cannot fork"};
    }
    if (child == 0) {
        close(pipeEnds[0]);
        const int report = pipeEnds[1];
        Subject subject(settings, [report](const std::string& what) {
            writeAll(report, "step " + what + "\n");
        });
        writeAll(report, resultLine(runGuarded(check, subject)));
        // Leaves without running the exit handlers and static destructors copied from the parent.
        _exit(0);
    }
    // While the parent held a write end of its own, read could never report the end of the pipe.
    close(pipeEnds[1]);

    std::string report;
    bool expired = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char block[4096];
    // Ends on the deadline, on the end of the pipe or on a complete result line. A block that
    // stops inside the result line does not end in a newline, so reading goes on.
    for (;;) {
        // Computed anew each round, since poll can return early; less than a millisecond truncates
        // to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            expired = true;
            break;
        }
        pollfd wait{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is checked above
        const ssize_t got = read(pipeEnds[0], block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its end: it has ended
        report.append(block, static_cast<std::size_t>(got));
        // The result is the child's last word; a process the module started and left
        // holding the pipe is no reason to wait.
        if (report.back() == '\n' &&
            (report.compare(0, 7, "result ") == 0 || report.find("\nresult ") != std::string::npos))
            break;
    }
    close(pipeEnds[0]);
    // The kill has to come before waitpid, which would otherwise wait on a hung child without
    // limit.
    if (expired) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    std::string lastStep;
    bool ended = false;
    const Outcome outcome = parseReport(report, lastStep, ended);
    if (expired) return timedOut(timeoutSeconds, lastStep);
    if (WIFSIGNALED(status))
        return crashed(check, "signal " + std::to_string(WTERMSIG(status)), lastStep);
    // A module that calls exit(0) itself lands here: the status is 0 but no result came, so it is
    // reported as "crashed: exit status 0".
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return crashed(check, "exit status " + std::to_string(WEXITSTATUS(status)), lastStep);
    return outcome;
}

#endif

}  // namespace callbookcheck
