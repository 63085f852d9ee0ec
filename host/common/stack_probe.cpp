#include "stack_probe.hpp"

#if defined(ORLIX_HAVE_STACK_PROBE) && defined(__i386__)
// Frame: ebp+8 fn, +12..+24 the four arguments, +28 removed, +32 clobbered. The caller's
// ebx, esi and edi are saved below ebp, then a slot (ebp-16) for the stack pointer as it
// stands after the arguments are pushed. The probe's own ebp is kept in a static slot
// while the callee runs with a known value in ebp.
asm(R"(
    .data
    .balign 4
_orlixProbeFrame:
    .long 0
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
    movl  %ebp, _orlixProbeFrame
    movl  8(%ebp), %eax
    movl  $0x5EED0001, %ebx
    movl  $0x5EED0002, %esi
    movl  $0x5EED0003, %edi
    movl  $0x5EED0004, %ebp
    call  *%eax
    xorl  %ecx, %ecx
    cmpl  $0x5EED0004, %ebp
    je    4f
    orl   $8, %ecx
4:  movl  _orlixProbeFrame, %ebp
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
    movl  %esp, %ecx
    subl  -16(%ebp), %ecx
    movl  28(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");
#elif defined(ORLIX_HAVE_STACK_PROBE) && defined(_WIN32)
// Microsoft x64: fn in rcx, the four arguments in rdx, r8, r9 and at entry+40; removed at
// entry+48, clobbered at entry+56. Below the eight saved registers: 32 bytes of shadow
// space for the callee, then the two pointers and the stack pointer before the call.
asm(R"(
    .text
    .globl orlixCallMeasuringStack
orlixCallMeasuringStack:
    pushq %rbp
    pushq %rbx
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq  $56, %rsp
    movq  168(%rsp), %rax
    movq  %rax, 32(%rsp)
    movq  176(%rsp), %rax
    movq  %rax, 40(%rsp)
    movq  %rsp, 48(%rsp)
    movq  %rcx, %rax
    movq  %rdx, %rcx
    movq  %r8, %rdx
    movq  %r9, %r8
    movl  160(%rsp), %r9d
    movabsq $0x5EED000000000001, %rbx
    movabsq $0x5EED000000000002, %rbp
    movabsq $0x5EED000000000003, %r12
    movabsq $0x5EED000000000004, %r13
    movabsq $0x5EED000000000005, %r14
    movabsq $0x5EED000000000006, %r15
    movabsq $0x5EED000000000007, %rsi
    movabsq $0x5EED000000000008, %rdi
    callq *%rax
    xorl  %ecx, %ecx
    movabsq $0x5EED000000000001, %rdx
    cmpq  %rdx, %rbx
    je    1f
    orl   $1, %ecx
1:  movabsq $0x5EED000000000002, %rdx
    cmpq  %rdx, %rbp
    je    2f
    orl   $2, %ecx
2:  movabsq $0x5EED000000000003, %rdx
    cmpq  %rdx, %r12
    je    3f
    orl   $4, %ecx
3:  movabsq $0x5EED000000000004, %rdx
    cmpq  %rdx, %r13
    je    4f
    orl   $8, %ecx
4:  movabsq $0x5EED000000000005, %rdx
    cmpq  %rdx, %r14
    je    5f
    orl   $16, %ecx
5:  movabsq $0x5EED000000000006, %rdx
    cmpq  %rdx, %r15
    je    6f
    orl   $32, %ecx
6:  movabsq $0x5EED000000000007, %rdx
    cmpq  %rdx, %rsi
    je    7f
    orl   $64, %ecx
7:  movabsq $0x5EED000000000008, %rdx
    cmpq  %rdx, %rdi
    je    8f
    orl   $128, %ecx
8:  movq  40(%rsp), %rdx
    movl  %ecx, (%rdx)
    movq  %rsp, %rcx
    subq  48(%rsp), %rcx
    movq  32(%rsp), %rdx
    movl  %ecx, (%rdx)
    addq  $56, %rsp
    popq  %r15
    popq  %r14
    popq  %r13
    popq  %r12
    popq  %rdi
    popq  %rsi
    popq  %rbx
    popq  %rbp
    ret
)");
#elif defined(ORLIX_HAVE_STACK_PROBE)
// System V x86-64: fn in rdi, the four arguments in rsi, rdx, rcx, r8; removed in r9,
// clobbered at entry+8. Below the six saved registers: the two pointers and the stack
// pointer before the call.
asm(R"(
    .text
    .globl orlixCallMeasuringStack
    .type orlixCallMeasuringStack, @function
orlixCallMeasuringStack:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq  $24, %rsp
    movq  %r9, (%rsp)
    movq  80(%rsp), %rax
    movq  %rax, 8(%rsp)
    movq  %rsp, 16(%rsp)
    movq  %rdi, %rax
    movq  %rsi, %rdi
    movq  %rdx, %rsi
    movq  %rcx, %rdx
    movl  %r8d, %ecx
    movabsq $0x5EED000000000001, %rbx
    movabsq $0x5EED000000000002, %rbp
    movabsq $0x5EED000000000003, %r12
    movabsq $0x5EED000000000004, %r13
    movabsq $0x5EED000000000005, %r14
    movabsq $0x5EED000000000006, %r15
    callq *%rax
    xorl  %ecx, %ecx
    movabsq $0x5EED000000000001, %rdx
    cmpq  %rdx, %rbx
    je    1f
    orl   $1, %ecx
1:  movabsq $0x5EED000000000002, %rdx
    cmpq  %rdx, %rbp
    je    2f
    orl   $2, %ecx
2:  movabsq $0x5EED000000000003, %rdx
    cmpq  %rdx, %r12
    je    3f
    orl   $4, %ecx
3:  movabsq $0x5EED000000000004, %rdx
    cmpq  %rdx, %r13
    je    4f
    orl   $8, %ecx
4:  movabsq $0x5EED000000000005, %rdx
    cmpq  %rdx, %r14
    je    5f
    orl   $16, %ecx
5:  movabsq $0x5EED000000000006, %rdx
    cmpq  %rdx, %r15
    je    6f
    orl   $32, %ecx
6:  movq  8(%rsp), %rdx
    movl  %ecx, (%rdx)
    movq  %rsp, %rcx
    subq  16(%rsp), %rcx
    movq  (%rsp), %rdx
    movl  %ecx, (%rdx)
    addq  $24, %rsp
    popq  %r15
    popq  %r14
    popq  %r13
    popq  %r12
    popq  %rbx
    popq  %rbp
    ret
    .size orlixCallMeasuringStack, .-orlixCallMeasuringStack
)");
#endif
