// In a check's child: a fault in one of the read-only inputs (inputs.hpp) ends the child
// at once with the protocol's "input" line on the report channel, so that the verdict can
// say what the provider did to which string. Any other fault is left to the handling the
// process had before (posix/fault_trap.cpp, win/fault_trap.cpp).
#ifndef ORLIXCALLBOOK_CHECK_FAULT_TRAP_HPP
#define ORLIXCALLBOOK_CHECK_FAULT_TRAP_HPP

#include <cstdint>

namespace callbookcheck {

// `report` is the child's end of the report channel: a file descriptor, or a HANDLE on
// Windows. Called once, before the check starts.
void installFaultTrap(std::uintptr_t report);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_FAULT_TRAP_HPP
