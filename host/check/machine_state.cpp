/*
 * Reads and restores the control state that a callee must preserve on x86, and puts a difference
 * between two readings into words. A caller reads before and after a call, compares with
 * operator!=, and hands both readings to describeChange(). On other processors each reading is the
 * default state, so no difference ever shows.
 */
#include "machine_state.hpp"

#include <cstdint>
#include <cstdio>

namespace callbookcheck {
namespace {
constexpr unsigned kMxcsrFlags = 0x3F;  // the sticky exception flags
}

#if defined(__i386__) || defined(__x86_64__)

MachineState readMachineState() {
    MachineState state;
    std::uint16_t control = 0;
    std::uint32_t mxcsr = 0;
    std::uintptr_t flags = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("pushf\n\tpop %0" : "=r"(flags));
    state.x87Control = control;
    state.mxcsrControl = mxcsr & ~kMxcsrFlags;
    // Bit 10 of the flags register is the direction flag.
    state.direction = (flags & 0x400) != 0;
    return state;
}

void restoreMachineState(const MachineState& state) {
    const std::uint16_t control = static_cast<std::uint16_t>(state.x87Control);
    std::uint32_t mxcsr = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    // Exception flags raised since the reading are kept: a current 0x9FA1 and a saved 0x1F80 give
    // 0x1FA1.
    mxcsr = (mxcsr & kMxcsrFlags) | state.mxcsrControl;
    asm volatile("fldcw %0" : : "m"(control));
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    // The flag is only ever cleared here; a saved state that had it set leaves it as it is.
    if (!state.direction) asm volatile("cld");
}

#else

MachineState readMachineState() {
    return {};
}
void restoreMachineState(const MachineState&) {}

#endif

// Names the first difference only, in the order x87, MXCSR, direction. The two states must differ:
// equal ones would still be given a sentence.
std::string describeChange(const MachineState& before, const MachineState& after) {
    char text[96];
    if (before.x87Control != after.x87Control) {
        std::snprintf(text, sizeof text, "the x87 control word went from 0x%04X to 0x%04X",
                      before.x87Control, after.x87Control);
    } else if (before.mxcsrControl != after.mxcsrControl) {
        std::snprintf(text, sizeof text, "MXCSR went from 0x%04X to 0x%04X", before.mxcsrControl,
                      after.mxcsrControl);
    } else if (after.direction) {
        std::snprintf(text, sizeof text, "the direction flag was left set");
    } else {
        std::snprintf(text, sizeof text, "the direction flag was cleared");
    }
    return text;
}

}  // namespace callbookcheck
