// The Windows side of the run guard: atexit, a console control handler and an unhandled
// exception filter, DeleteFile and _exit.
#include "run_guard.hpp"

#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace callbookhost {
namespace platform {
namespace {

void (*onFatal)() = nullptr;

BOOL WINAPI onConsoleEvent(DWORD) {
    if (onFatal != nullptr) onFatal();
    // Ended as the default handler would, and never with 0.
    _exit(static_cast<int>(STATUS_CONTROL_C_EXIT));
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    if (onFatal != nullptr) onFatal();
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void callAtExit(void (*onExit)()) {
    std::atexit(onExit);
}

void removeOnFatalEvents(void (*remove)()) {
    onFatal = remove;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    SetUnhandledExceptionFilter(onCrash);
}

void removeNow(const char* path) {
    DeleteFileA(path);
}

void endNow(const char* text, int status) {
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
    _exit(status);
}

}  // namespace platform
}  // namespace callbookhost
