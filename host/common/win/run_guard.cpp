// The Windows side of the run guard: atexit and an unhandled exception filter for the
// run, a console control handler, DeleteFile and _exit.
#include "run_guard.hpp"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace callbookhost {
namespace platform {
namespace {

void (*onFatal)() = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (onFatal != nullptr) onFatal();
    // Ended as the default handler would, and never with 0.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return FALSE;
}

const char* crashProgram = "callbook";

// A crash (the module's, as a rule) ends the process with the exception's code, as
// Windows ends a crashed program, and never with 0.
LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    if (onFatal != nullptr) onFatal();
    const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr
                           ? exception->ExceptionRecord->ExceptionCode
                           : static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
    char text[256];
    std::snprintf(text, sizeof text, "%s: the program crashed (exception 0x%08lX)\n", crashProgram,
                  static_cast<unsigned long>(code));
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void callAtExit(const char* program, void (*onExit)()) {
    crashProgram = program;
    std::atexit(onExit);
    SetUnhandledExceptionFilter(onCrash);
}

void removeOnFatalEvents(void (*remove)()) {
    onFatal = remove;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void removeNow(const char* path) {
    DeleteFileA(path);
}

void endNow(const char* text, int status) {
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
    // Called while exit() is under way, from the module's thread: the process ends here,
    // its other threads with it, without the rest of exit().
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    _exit(status);
}

}  // namespace platform
}  // namespace callbookhost
