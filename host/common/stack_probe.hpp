// Proving the calling convention of a LookupCall on 32-bit x86: who removes the
// arguments (the caller under cdecl, the callee under stdcall), and that the callee keeps
// the registers both conventions oblige it to keep. Shared by callbook-check and the module's
// tests.
#ifndef ORLIXCALLBOOK_HOST_STACK_PROBE_HPP
#define ORLIXCALLBOOK_HOST_STACK_PROBE_HPP

#include "OrlixCallBook.h"

#if defined(_WIN32) && defined(__i386__)
#define ORLIX_HAVE_STACK_PROBE 1

extern "C" {
// Pushes the four arguments, calls `fn` with ebx, esi and edi holding known values, and
// puts the stack and those registers back as they were. Stores in `removed` how many
// bytes of arguments the callee popped (0 for cdecl, 16 for stdcall) and in `clobbered`
// which callee-saved registers it failed to preserve (bit 0 ebx, bit 1 esi, bit 2 edi).
// Returns what `fn` returned. Safe whichever convention `fn` really has.
int orlixCallMeasuringStack(LookupCallFunction fn, const char* context, const char* call,
                            char* buffer, int bufferSize, int* removed, int* clobbered);
}
#endif

#endif  // ORLIXCALLBOOK_HOST_STACK_PROBE_HPP
