/*
 * Counts the processors in this process's affinity mask, answering one if the query fails.
 */
#include "cores.hpp"

#include <windows.h>

namespace callbookhost {

unsigned usableCores() {
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    // Each round clears the lowest set bit: mask 1011 takes three rounds.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1) ++count;
    return count > 0 ? count : 1;
}

}  // namespace callbookhost
