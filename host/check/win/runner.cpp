// The Windows runner: the check runs in this program started again with the hidden
// options of the child protocol. The child's standard handles are the null device; it
// reports on a pipe of its own, whose handle it is given on its command line. The child's
// end is its exit: a process it left behind holding the pipe keeps no one waiting.
#include "runner.hpp"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "child_protocol.hpp"
#include "fault_trap.hpp"

namespace callbookcheck {
namespace {

// One argument quoted so that the C runtime's parser gives it back exactly.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// A crash in the child ends it with the exception's code as its exit status, without the
// system's crash dialog or debugger.
LONG WINAPI exitWithExceptionCode(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

void writeAll(HANDLE report, const std::string& text) {
    const char* at = text.data();
    DWORD left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD wrote = 0;
        if (!WriteFile(report, at, left, &wrote, nullptr) || wrote == 0) return;
        at += wrote;
        left -= wrote;
    }
}

void readAvailable(HANDLE pipe, std::string& into) {
    char block[4096];
    DWORD available = 0, got = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0)
        into.append(block, got);
}

}  // namespace

int runAsChild(const Check& check, const Settings& settings, std::uintptr_t reportHandle) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(exitWithExceptionCode);
    const HANDLE report = reinterpret_cast<HANDLE>(reportHandle);
    installFaultTrap(reportHandle);
    Subject subject(settings,
                    [report](const std::string& what) { writeAll(report, stepLine(what)); });
    writeAll(report, resultLine(runCheck(check, subject)));
    // At once, the module still loaded and its threads not told: unloading it is the
    // reload check's to try.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

ChildEnd runInChild(const Check& check, const Settings& settings) {
    ChildEnd end;
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        end.error = "cannot find this program's own file";
        return end;
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) {
        end.error = "cannot create a pipe";
        return end;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);

    std::string command = quoteArgument(self);
    for (const std::string& argument :
         childArguments(check, settings, reinterpret_cast<std::uintptr_t>(writeEnd)))
        command += " " + quoteArgument(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = null;
    startup.hStdError = null;
    PROCESS_INFORMATION process{};
    std::vector<char> commandLine(command.begin(), command.end());
    commandLine.push_back('\0');
    const BOOL started = CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    if (!started) {
        CloseHandle(readEnd);
        end.error = "cannot start a child process (error " + std::to_string(GetLastError()) + ")";
        return end;
    }
    CloseHandle(process.hThread);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeout);
    bool ended = false;
    for (;;) {
        readAvailable(readEnd, end.report);
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    readAvailable(readEnd, end.report);
    CloseHandle(readEnd);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    if (!ended)
        end.how = ChildEnd::How::TimedOut;
    else if (exitCode >= 0xC0000000u)
        end.how = ChildEnd::How::Crashed;
    else
        end.how = ChildEnd::How::Exited;
    end.code = exitCode;
    return end;
}

}  // namespace callbookcheck
