// The machine state every x86 calling convention obliges a callee to leave as it found
// it, beyond the registers: the x87 control word, the SSE control and status register
// (MXCSR, its control bits) and the direction flag (clear on entry and on return).
#ifndef ORLIXCALLBOOK_CHECK_MACHINE_STATE_HPP
#define ORLIXCALLBOOK_CHECK_MACHINE_STATE_HPP

#include <string>

namespace callbookcheck {

struct MachineState {
    unsigned x87Control = 0;
    unsigned mxcsrControl = 0;  // without the exception flags, which any arithmetic sets
    bool direction = false;

    bool operator!=(const MachineState& other) const {
        return x87Control != other.x87Control || mxcsrControl != other.mxcsrControl ||
               direction != other.direction;
    }
};

// What the state is now, and putting it back. Neither uses a string instruction, so a
// direction flag left set does no harm before it is cleared.
MachineState readMachineState();
void restoreMachineState(const MachineState& state);

// "the x87 control word went from 0x037F to 0x007F", "the direction flag was left set", ...
std::string describeChange(const MachineState& before, const MachineState& after);

}  // namespace callbookcheck

#endif  // ORLIXCALLBOOK_CHECK_MACHINE_STATE_HPP
