/*
 * Counts the cores the calling thread may be scheduled on, falling back to the hardware's count.
 */
#include "cores.hpp"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace callbookhost {

unsigned usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const unsigned count = std::thread::hardware_concurrency();
    // 0 means the count is unknown.
    return count > 0 ? count : 1;
}

}  // namespace callbookhost
