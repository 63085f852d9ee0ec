# callbook-check against the project's own module and against stand-in providers with
# one planted fault each (under Wine for the Windows builds), and correct stand-ins of
# unusual shapes that must raise no alarm.
#
# check_case(NAME STATUS [FAILS check] [DETAIL regex] [COUNT n|all] [PASSES checks...]
#            [HINT regex] [OUTPUT full] [STDERR regex] [TIMEOUT s] ARGS args...)
function(check_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "" "FAILS;DETAIL;COUNT;OUTPUT;STDERR;TIMEOUT;HINT"
                          "PASSES;ARGS")
    set(defines -DSTATUS=${status})
    foreach(key FAILS DETAIL COUNT OUTPUT STDERR TIMEOUT HINT)
        if(DEFINED case_${key})
            list(APPEND defines "-D${key}=${case_${key}}")
        endif()
    endforeach()
    if(DEFINED case_PASSES)
        string(REPLACE ";" "\\;" passes "${case_PASSES}")
        list(APPEND defines "-DPASSES=${passes}")
    endif()
    add_test(NAME check.${name}
             COMMAND ${CMAKE_COMMAND} "-DCHECKER=$<TARGET_FILE:callbook-check>"
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                     -P ${CMAKE_CURRENT_LIST_DIR}/run_check.cmake -- ${case_ARGS})
endfunction()

set(standins ${PROJECT_BINARY_DIR}/standins)
set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
# The default timeout, so that a busy machine (Wine children start slowly under load) does
# not turn a fault's detail into "timed out"; a stand-in that hangs gets a short one.
set(standin_args --call ZX1STA)

# The project's own module passes every check, isolated or in process.
check_case(own_module 0 COUNT all PASSES exports convention found size-rule untouched order
           exact-match contexts bounded-reads repeat threads reload signals ARGS)
check_case(own_module_in_process 0 COUNT all ARGS --in-process)
if(WIN32)
    check_case(own_module_by_decorated_name 0 COUNT 2 ARGS --bind decorated --check exports --check found)
endif()

# Correct providers of unusual shapes raise no alarm: one that knows a callsign and its
# one-byte-shorter form, one that takes a millisecond a call, one that prints and one
# that closes its standard handles (the report still parses), one that ignores SIGPIPE
# (a note), one that leaves a process behind holding what it inherited (the checker's
# output is not held open).
foreach(shape correct knows-shorter slow closes-std-handles ignores-sigpipe)
    check_case(no_false_alarm.${shape} 0 COUNT all
               ARGS --call ZX1STA ${standins}/standin-${shape}${suffix})
endforeach()
# Printing is slow under Wine (each write goes straight to the device): time enough that
# a busy machine does not turn this report test into a timing one.
check_case(no_false_alarm.prints 0 COUNT all
           ARGS --call ZX1STA --timeout 30 ${standins}/standin-prints${suffix})
check_case(no_false_alarm.slow_with_a_short_timeout 0 COUNT all
           ARGS --call ZX1STA --timeout 2 ${standins}/standin-slow${suffix})
if(NOT WIN32)
    check_case(no_false_alarm.leaves-helper 0 COUNT all TIMEOUT 30
               ARGS ${standin_args} ${standins}/standin-leaves-helper${suffix})
endif()

# Each planted fault fails the check that names it; a crash or a hang fails its checks
# and the run goes on to the end.
foreach(fault
        "writes-on-failure:untouched:changed byte 0$"
        "accepts-size-n:size-rule:answered 0, not 3"
        "writes-past-n:untouched:past the record"
        "writes-past-n:bounded-reads:crashed"
        "case-blind:exact-match:answered 0, not 1"
        "reads-8-bytes:bounded-reads:crashed: .* \\\\(the known callsign ending at a no-access page\\\\)"
        "size-before-call:order:answered 3, not 1"
        "crash-on-unknown:exact-match:crashed"
        "hang-on-empty-context:order:timed out after 3 s"
        # A race shows as whichever wrong answer the threads check meets first.
        "static-scratch:threads:rounds went wrong|crashed|differs|its first call, with the known callsign answered"
        "no-nul:found:no NUL within"
        "truncates-call:untouched:changed the callsign string"
        "fixed-copy:exact-match:crashed"
        "writes-end-of-large:untouched:into 65536 bytes at offset 0 .* changed byte 65535, past the record"
        "writes-when-unaligned:untouched:at offset 1 .* past the record"
        "failure-writes-large:untouched:an unknown callsign into [0-9]+ bytes .* changed byte 4096$"
        "blank-context-is-empty:contexts:the context ' ' answered 2, not 0"
        "context-stack-copy:contexts:crashed|answered"
        "strips-line-ending:exact-match:'ZX1STA.x0D.x0A' answered 0, not 1"
        "strips-prefix:exact-match:'F/ZX1STA' answered 0"
        "strips-ssid:exact-match:'ZX1STA-9' answered 0"
        "installs-signal-handler:signals:was replaced|SIGSEGV"
        "lazy-init-race:threads:first record differs|rounds went wrong|crashed|its first call, with the known callsign answered"
        "changes-x87:convention:the x87 control word went from 0x[0-9A-F]+ to 0x007F"
        "changes-x87:found:machine state changed: the x87 control word"
        "changes-mxcsr:convention:MXCSR went from"
        "sets-direction-flag:convention:the direction flag was left set"
        "clobbers-register:convention:did not preserve (ebp|r12), which the convention requires")
    string(REPLACE ":" ";" parts "${fault}")
    list(GET parts 0 variant)
    list(GET parts 1 check)
    list(GET parts 2 detail)
    set(passes found)
    if(check STREQUAL "found" OR variant MATCHES "^changes-|^sets-|^clobbers-")
        set(passes "")
    endif()
    set(timeout "")
    if(variant MATCHES "^hang-")
        set(timeout --timeout 3)
    endif()
    check_case(fault.${variant}.${check} 1 FAILS ${check} DETAIL "${detail}" COUNT all
               PASSES ${passes} ARGS ${standin_args} ${timeout} ${standins}/standin-${variant}${suffix})
endforeach()
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    check_case(fault.stdcall.convention 1 FAILS convention COUNT all
               DETAIL "^the callee removed 16 bytes of arguments: LookupCall is stdcall, declare it cdecl$"
               HINT "^the convention failed: the other failures may follow from it$"
               ARGS ${standin_args} ${standins}/standin-stdcall${suffix})
endif()
# A failed convention comes first, with a word that the rest may follow from it.
check_case(hint.convention_first 1 FAILS convention COUNT all HINT "may follow from it"
           ARGS ${standin_args} ${standins}/standin-changes-x87${suffix})

# A module that hangs while it loads is reported as not loaded, and the checker ends.
check_case(unavailable.hangs_on_load 69 STDERR "cannot load .*: timed out after 2 s"
           ARGS --timeout 2 ${standins}/standin-hang-on-load${suffix})
# A module without LookupCall is told what it does export.
check_case(unavailable.wrong_name 69 STDERR "cannot bind LookupCall in [^\n]*: .*; it exports LookupCallA\n"
           ARGS ${standins}/standin-wrong-name${suffix})

# Selecting, listing and failing the usual ways.
check_case(selected_checks 0 COUNT 2 ARGS --check found --check size-rule)
check_case(only_failed 1 COUNT 1 FAILS size-rule
           ARGS --only-failed --check found --check size-rule ${standin_args}
                ${standins}/standin-accepts-size-n${suffix})
check_case(usage.unknown_check 64 ARGS --check no-such-check)
check_case(usage.load_is_no_check 64 ARGS --check load)
check_case(usage.threads 64 ARGS --threads 0)
check_case(usage.timeout 64 ARGS --timeout 1.5)
check_case(usage.two_modules 64 ARGS a b)
check_case(usage.option_given_twice 64 STDERR "--timeout is given more than once" ARGS --timeout 5 --timeout 6)
check_case(usage.child_options_are_not_for_users 64 STDERR "unknown option --run-check|go together"
           ARGS --run-check found)
check_case(unavailable.missing_module 69 ARGS ${standins}/no-such-module${suffix})
check_case(unavailable.wrong_call_is_a_failure_not_unavailable 1 FAILS found
           DETAIL "answered 1, not 0: give a callsign your module knows with --call$"
           ARGS --call N0CALL)
check_case(output_full 74 OUTPUT full ARGS --check found)

add_test(NAME check.list COMMAND callbook-check --list)
set_tests_properties(check.list PROPERTIES PASS_REGULAR_EXPRESSION
    "^exports +[^\n]+\r?\nconvention +.*\r?\nsignals +[^\n]+\r?\n$")
add_test(NAME check.table COMMAND callbook-check --check found --check null-pointers)
set_tests_properties(check.table PROPERTIES PASS_REGULAR_EXPRESSION
    "^callbook-check [0-9.]+: [^\n]+, call 'QZ7KVM'\r?\npass  found          record of 233 bytes[^\n]*\r?\nnote  null-pointers  [^\n]+\r?\n2 checks: 1 passed, 0 failed, 1 notes, 0 skipped\r?\n$")
