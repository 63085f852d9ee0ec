// Entry routine of OrlixCallBook.dll, and the image's entry point: the module is linked
// without a C runtime, so the loader calls this directly. The module has no state to set
// up or tear down, so every notification (process and thread attach and detach) is
// answered with success and nothing else. Thread notifications stay on: turning them off
// would be a system call, and this routine makes none.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
