// A DLL with nothing but an entry routine that answers TRUE: what loading any module
// costs, for the load benchmark to measure OrlixCallBook.dll against.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
