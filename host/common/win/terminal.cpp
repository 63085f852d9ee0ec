/*
 * Tells a console from a file, pipe or NUL: GetConsoleMode succeeds only on console handles.
 */
#include "terminal.hpp"

#include <io.h>
#include <windows.h>

namespace callbookhost {

bool isTerminal(std::FILE* stream) {
    DWORD mode = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace callbookhost
