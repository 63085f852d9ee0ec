// Proving the calling convention of a LookupCall: who removes the arguments (on 32-bit
// x86 the caller under cdecl, the callee under stdcall), and that the callee keeps the
// registers its platform's convention obliges it to keep: ebx, esi, edi and ebp on 32-bit
// x86; rbx, rbp and r12 to r15 on x86-64, and rsi and rdi too on 64-bit Windows. Shared by
// callbook-check and the module's tests.
#ifndef ORLIXCALLBOOK_HOST_STACK_PROBE_HPP
#define ORLIXCALLBOOK_HOST_STACK_PROBE_HPP

#include "OrlixCallBook.h"

#if (defined(_WIN32) && defined(__i386__)) || defined(__x86_64__)
#define ORLIX_HAVE_STACK_PROBE 1

extern "C" {
// Calls `fn` with the four arguments and every callee-saved register holding a known
// value, and puts the stack and those registers back as they were. Stores in `removed`
// how many bytes of arguments the callee popped (0 for cdecl, 16 for a 32-bit stdcall)
// and in `clobbered` which registers it failed to preserve, a bit each in the order of
// kProbedRegisters. Returns what `fn` returned. Safe whichever convention `fn` really
// has; one thread at a time on 32-bit x86.
int orlixCallMeasuringStack(LookupCallFunction fn, const char* context, const char* call,
                            char* buffer, int bufferSize, int* removed, int* clobbered);
}

// The registers `clobbered` speaks of, bit 0 first.
#if defined(__i386__)
constexpr const char* kProbedRegisters[] = {"ebx", "esi", "edi", "ebp"};
#elif defined(_WIN32)
constexpr const char* kProbedRegisters[] = {"rbx", "rbp", "r12", "r13", "r14", "r15", "rsi", "rdi"};
#else
constexpr const char* kProbedRegisters[] = {"rbx", "rbp", "r12", "r13", "r14", "r15"};
#endif
constexpr int kProbedRegisterCount =
    static_cast<int>(sizeof kProbedRegisters / sizeof kProbedRegisters[0]);
#endif

#endif  // ORLIXCALLBOOK_HOST_STACK_PROBE_HPP
