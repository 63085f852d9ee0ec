#include "stack_probe.hpp"

#if defined(ORLIX_HAVE_STACK_PROBE)
// The stack pointer is saved in ebx (callee-saved in both conventions) right after the
// pushes and compared with the one after the call; ebp then restores it.
asm(R"(
    .text
    .globl _orlixCallMeasuringStack
_orlixCallMeasuringStack:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    movl  %esp, %ebx
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %ebx, %ecx
    movl  28(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -4(%ebp), %esp
    popl  %ebx
    popl  %ebp
    ret
)");
#endif
