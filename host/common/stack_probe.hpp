// Proving the calling convention of a LookupCall on 32-bit x86, where cdecl and stdcall
// differ in who removes the arguments. Shared by callbook-check and the module's tests.
#ifndef ORLIXCALLBOOK_HOST_STACK_PROBE_HPP
#define ORLIXCALLBOOK_HOST_STACK_PROBE_HPP

#include "OrlixCallBook.h"

#if defined(_WIN32) && defined(__i386__)
#define ORLIX_HAVE_STACK_PROBE 1

extern "C" {
// Pushes the four arguments, calls `fn`, stores in `removed` how many bytes of them the
// callee popped (0 for cdecl, 16 for stdcall), puts the stack back as it was and returns
// what `fn` returned. Safe whichever convention `fn` really has.
int orlixCallMeasuringStack(LookupCallFunction fn, const char* context, const char* call,
                            char* buffer, int bufferSize, int* removed);
}
#endif

#endif  // ORLIXCALLBOOK_HOST_STACK_PROBE_HPP
