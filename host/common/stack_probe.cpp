#include "stack_probe.hpp"

#if defined(ORLIX_HAVE_STACK_PROBE)
// Frame: ebp+8 fn, +12..+24 the four arguments, +28 removed, +32 clobbered. The caller's
// ebx, esi and edi are saved below ebp, then a slot (ebp-16) for the stack pointer as it
// stands after the arguments are pushed.
asm(R"(
    .text
    .globl _orlixCallMeasuringStack
_orlixCallMeasuringStack:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl  $4, %esp
    pushl 24(%ebp)
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    movl  %esp, -16(%ebp)
    movl  $0x5EED0001, %ebx
    movl  $0x5EED0002, %esi
    movl  $0x5EED0003, %edi
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  -16(%ebp), %ecx
    movl  28(%ebp), %edx
    movl  %ecx, (%edx)
    xorl  %ecx, %ecx
    cmpl  $0x5EED0001, %ebx
    je    1f
    orl   $1, %ecx
1:  cmpl  $0x5EED0002, %esi
    je    2f
    orl   $2, %ecx
2:  cmpl  $0x5EED0003, %edi
    je    3f
    orl   $4, %ecx
3:  movl  32(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");
#endif
