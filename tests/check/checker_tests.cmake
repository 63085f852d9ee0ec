# callbook-check against the project's own module and against stand-in providers with
# one planted fault each (under Wine for the Windows builds), and correct stand-ins of
# unusual shapes that must raise no alarm.
#
# check_case(NAME STATUS [FAILS check] [DETAIL regex] [COUNT n|all] [PASSES checks...]
#            [SAYS check:regex...] [HINT regex] [NO_HINT] [UNKNOWN regex] [EXPORTS regex]
#            [OUTPUT full] [STDERR regex] [TIMEOUT s] ARGS args...)
function(check_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "NO_HINT"
                          "FAILS;DETAIL;COUNT;OUTPUT;STDERR;TIMEOUT;HINT;UNKNOWN;EXPORTS"
                          "PASSES;SAYS;ARGS")
    set(defines -DSTATUS=${status})
    foreach(key FAILS DETAIL COUNT OUTPUT STDERR TIMEOUT HINT UNKNOWN EXPORTS)
        if(DEFINED case_${key})
            list(APPEND defines "-D${key}=${case_${key}}")
        endif()
    endforeach()
    if(case_NO_HINT)
        list(APPEND defines -DNO_HINT=1)
    endif()
    foreach(key PASSES SAYS)
        if(DEFINED case_${key})
            string(REPLACE ";" "\\;" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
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
# A record larger than 64 KiB is got with a grown buffer, and every check reads it whole.
# Each call writes and compares 200 KB: the sanitizers' slower memory gets more time.
set(large_timeout "")
if(ORLIX_SANITIZE)
    set(large_timeout --timeout 60)
endif()
check_case(no_false_alarm.record-over-64k 0 COUNT all
           PASSES found size-rule untouched bounded-reads contexts repeat threads reload
           SAYS "found:^record of 200000 bytes and its NUL, 2 fields .*, got with a buffer grown to 262144 bytes$"
           ARGS --call ZX1STA ${large_timeout} ${standins}/standin-record-over-64k${suffix})
# A provider that knows the station ZX1STA/X: the unknown callsign is another one it
# answers 1 for, named in the report.
check_case(no_false_alarm.knows-unknown-x 0 COUNT all UNKNOWN "^ZX1STA/QX$"
           PASSES order untouched contexts repeat threads reload
           ARGS --call ZX1STA ${standins}/standin-knows-unknown-x${suffix})
# Printing is slow under Wine (each write goes straight to the device): time enough that
# a busy machine does not turn this report test into a timing one.
check_case(no_false_alarm.prints 0 COUNT all
           ARGS --call ZX1STA --timeout 30 ${standins}/standin-prints${suffix})
# (The thread sanitizer takes seconds to start 64 threads: 8 there.)
set(few_threads "")
if(ORLIX_SANITIZE MATCHES "thread")
    set(few_threads --threads 8)
endif()
check_case(no_false_alarm.slow_with_a_short_timeout 0 COUNT all
           ARGS --call ZX1STA --timeout 2 ${few_threads} ${standins}/standin-slow${suffix})
if(NOT WIN32)
    check_case(no_false_alarm.leaves-helper 0 COUNT all TIMEOUT 30
               ARGS ${standin_args} ${standins}/standin-leaves-helper${suffix})
endif()

# Each planted fault fails the check that names it; a crash or a hang fails its checks
# and the run goes on to the end. A race the thread sanitizer sees first ends the child.
set(race_crash "")
if(ORLIX_SANITIZE MATCHES "thread")
    set(race_crash "|crashed: exit status 66")
endif()
foreach(fault
        "writes-on-failure:untouched:changed byte 0$"
        "accepts-size-n:size-rule:answered 0, not 3"
        "writes-past-n:untouched:past the record"
        "writes-past-n:bounded-reads:crashed"
        "case-blind:exact-match:answered 0, not 1"
        "reads-8-bytes:bounded-reads:^the module read past the NUL of the callsign 'ZX1STA' \\(the known callsign with a buffer of 65536 bytes\\)$"
        "size-before-call:order:answered 3, not 1"
        "crash-on-unknown:exact-match:crashed"
        "hang-on-empty-context:order:timed out after 2 s"
        # A race shows as whichever wrong answer the threads check meets first.
        "static-scratch:threads:rounds went wrong|crashed|differs|its first call, with the known callsign answered"
        "no-nul:found:no NUL within"
        "truncates-call:untouched:^the module wrote into the callsign 'ZX1STA/X' it was given, which a host may keep in read-only memory \\(an unknown callsign into"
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
        "clobbers-register:convention:did not preserve (ebp|r12), which the convention requires"
        # Faults only a sweep finds: a transposition, a look-alike, a wildcard.
        "matches-transposed:exact-match:^the callsign '[^']+' answered 0, not 1 \\(with the record of 'ZX1STA'\\)$"
        "matches-look-alike:exact-match:^the callsign '[^']+' answered 0, not 1 \\(with the record of 'ZX1STA'\\)$"
        "matches-wildcard:exact-match:^the callsign '[^']*[*][^']*' answered 0, not 1"
        # The inputs are read only, even to a provider that puts back what it wrote.
        "writes-and-restores-call:found:^the module wrote into the callsign 'ZX1STA' it was given, which a host may keep in read-only memory \\(the known callsign with a buffer of 65536 bytes\\)$"
        "writes-and-restores-context:found:^the module wrote into the context 'callbook-check' it was given"
        "size-wraps:size-rule:^bufferSize 2147483647 answered 3, not 0"
        "fails-after-many:repeat:^call [0-9]+: .* answered [0-9], not [0-9]$"
        "crash-on-percent:exact-match:^crashed: .* \\(the callsign '[^']*%[^']*'\\)$"
        "cached-pointer:threads:rounds went wrong${race_crash}"
        "pool-of-16:threads:rounds went wrong${race_crash}"
        "leaves-byte-before-nul:found:^byte 51 of the record was not written: it holds the buffer's fill byte \\(0xA5 with one fill, 0x5A with the other\\)$"
        "reload-changes:reload:^load 2 answers otherwise than the first \\(another record\\)$"
        "thread-crashes-after-unload:reload:^crashed: (signal 11|exception 0xC0000005) \\(after unloading load 1\\)$"
        "exits-on-unknown:convention:^crashed: exit status 3 \\(an unknown callsign through the stack probe\\)$")
    string(REPLACE ":" ";" parts "${fault}")
    list(GET parts 0 variant)
    list(GET parts 1 check)
    list(GET parts 2 detail)
    set(passes found)
    # Those that go wrong in every call, the known callsign's too, fail found as well.
    if(check STREQUAL "found" OR variant MATCHES "^changes-|^sets-|^clobbers-|^reads-8-bytes$")
        set(passes "")
    endif()
    set(timeout "")
    if(variant MATCHES "^hang-")
        set(timeout --timeout 2)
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
# A convention broken in the registers comes first, with a word that the rest may follow
# from it; one that only crashed, exited or changed the x87 state says no such thing.
check_case(hint.convention_first 1 FAILS convention COUNT all HINT "may follow from it"
           ARGS ${standin_args} ${standins}/standin-clobbers-register${suffix})
foreach(variant exits-on-unknown crash-on-unknown changes-x87)
    check_case(hint.none_when_not_the_registers.${variant} 1 FAILS convention COUNT all NO_HINT
               ARGS ${standin_args} ${standins}/standin-${variant}${suffix})
endforeach()

# A module that hangs while it loads is reported as not loaded, and the checker ends.
check_case(unavailable.hangs_on_load 69 STDERR "cannot load .*: timed out after 2 s"
           EXPORTS "LookupCall"
           ARGS --timeout 2 ${standins}/standin-hang-on-load${suffix})
# A module without LookupCall is told what it does export, in the JSON report too.
check_case(unavailable.wrong_name 69 STDERR "cannot bind LookupCall in [^\n]*: .*; it exports LookupCallA\n"
           EXPORTS "^\\[ \"LookupCallA\" \\]$"
           ARGS ${standins}/standin-wrong-name${suffix})
# A thread the module leaves running that crashes after the module is unloaded is the
# reload check's failure, never "cannot load", every run.
check_case(thread_crash_after_unload_is_no_load_failure 1 FAILS reload COUNT all
           PASSES found threads signals
           ARGS ${standin_args} ${standins}/standin-thread-crashes-after-unload${suffix})

# Selecting, listing and failing the usual ways.
check_case(selected_checks 0 COUNT 2 ARGS --check found --check size-rule)
check_case(only_failed 1 COUNT 1 FAILS size-rule
           ARGS --only-failed --check found --check size-rule ${standin_args}
                ${standins}/standin-accepts-size-n${suffix})
check_case(usage.unknown_check 64 STDERR "no check is called 'no-such-check' \\(--list shows them\\)"
           ARGS --check no-such-check)
check_case(usage.load_is_no_check 64 STDERR "no check is called 'load'" ARGS --check load)
check_case(usage.threads 64 STDERR "--threads takes a number from 1 to 256, not '0'"
           ARGS --threads 0)
check_case(usage.timeout 64 STDERR "--timeout takes whole seconds from 1 to 3600, not '1.5'"
           ARGS --timeout 1.5)
check_case(usage.soak 64 STDERR "--soak takes whole seconds from 0 to 86400, not '-1'"
           ARGS --soak -1)
check_case(usage.two_modules 64 STDERR "more than one module given" ARGS a b)
check_case(usage.option_given_twice 64 STDERR "--timeout is given more than once" ARGS --timeout 5 --timeout 6)
check_case(usage.child_options_are_not_for_users 64 STDERR "unknown option --run-check|go together"
           ARGS --run-check found)
check_case(unavailable.missing_module 69 ARGS ${standins}/no-such-module${suffix})
check_case(unavailable.wrong_call_is_a_failure_not_unavailable 1 FAILS found
           DETAIL "answered 1, not 0: give a callsign your module knows with --call$"
           ARGS --call N0CALL)
check_case(output_full 74 OUTPUT full ARGS --check found)

# The options reach the checks. --context: a provider that takes a blank context for an
# empty one fails found with the context ' ', and passes it with the default.
check_case(context_option 1 FAILS found COUNT 1 DETAIL "answered 2, not 0$"
           ARGS --context " " --check found ${standin_args} ${standins}/standin-blank-context-is-empty${suffix})
check_case(threads_option 0 COUNT 1 SAYS "threads:^3 threads from the first call on"
           ARGS --threads 3 --check threads)
check_case(soak_option 0 COUNT 1 SAYS "threads:^64 threads .* \\(soaked 1 s\\)$"
           ARGS --soak 1 --check threads)
# --unknown: the callsign given is the one used, and one the module knows is refused.
check_case(unknown_option 0 COUNT 2 UNKNOWN "^ZZ9ZZZ$" PASSES order untouched
           ARGS --unknown ZZ9ZZZ --check order --check untouched)
check_case(unknown_option_known_call 1 FAILS unknown COUNT 1
           DETAIL "^the callsign --unknown gives, 'QZ7KVM' answered 0, not 1$"
           ARGS --unknown QZ7KVM --check found)
# The record's every byte is the module's: the found check passes a correct record.
check_case(found_detail 0 COUNT 1
           SAYS "found:^record of 233 bytes and its NUL, 20 fields in ascending code order$"
           ARGS --check found)

# What the program prints without checking a module, status and output both.
function(check_plain name status out)
    add_test(NAME check.${name}
             COMMAND ${CMAKE_COMMAND} -DSTATUS=${status} "-DSTDOUT=${out}" -DEMPTY_STDERR=1
                     -P ${CMAKE_CURRENT_LIST_DIR}/../expect_run.cmake
                     -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:callbook-check> ${ARGN})
endfunction()
check_plain(list 0 "^exports +[^\n]+\nconvention +.*\nsignals +[^\n]+\n$" --list)
check_plain(table 0 "^callbook-check [0-9.]+: [^\n]+, call 'QZ7KVM', unknown 'QZ7KVM/X'\npass  found          record of 233 bytes[^\n]*\nnote  null-pointers  [^\n]+\n2 checks: 1 passed, 0 failed, 1 notes, 0 skipped\n$"
            --check found --check null-pointers)
check_plain(version 0 "^callbook-check [0-9]+\\.[0-9]+\\.[0-9]+\n$" --version)
check_plain(help 0 "^usage: callbook-check \\[options\\] \\[MODULE\\]\n.*  --unknown CALL     a callsign the module does not know .*  --soak SECONDS     .*\nexit status: " --help)
check_plain(help_short 0 "^usage: callbook-check \\[options\\] \\[MODULE\\]\n" -h)
# A failure's table row is followed by the command that runs that check alone.
check_plain(table_failure 1 "\nFAIL  size-rule      bufferSize [0-9]+ answered 0, not 3[^\n]*\n      to run it alone: callbook-check --check size-rule --call ZX1STA [^\n]*standin-accepts-size-n${suffix}\n"
            --check size-rule --call ZX1STA ${standins}/standin-accepts-size-n${suffix})
