#include "fault_trap.hpp"

#include <windows.h>

#include "inputs.hpp"

namespace callbookcheck {
namespace {

HANDLE reportHandle = nullptr;

// First in line for every exception, but it takes only access violations in an input:
// all else goes on to the handlers the provider and the process have.
LONG WINAPI onException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    char line[kInputFaultLineRoom];
    const std::size_t length = describeInputFault(
        reinterpret_cast<const void*>(record->ExceptionInformation[1]), line, sizeof line);
    if (length == 0) return EXCEPTION_CONTINUE_SEARCH;
    DWORD wrote = 0;
    WriteFile(reportHandle, line, static_cast<DWORD>(length), &wrote, nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installFaultTrap(std::uintptr_t report) {
    reportHandle = reinterpret_cast<HANDLE>(report);
    AddVectoredExceptionHandler(1, onException);
}

}  // namespace callbookcheck
