# callbook-check against the project's own module and against stand-in providers with
# one planted fault each (under Wine for the Windows builds).
#
# check_case(NAME STATUS [FAILS check] [DETAIL regex] [COUNT n] [PASSES checks...]
#            [OUTPUT full] [STDERR regex] ARGS args...)
function(check_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "" "FAILS;DETAIL;COUNT;OUTPUT;STDERR" "PASSES;ARGS")
    set(defines -DSTATUS=${status})
    foreach(key FAILS DETAIL COUNT OUTPUT STDERR)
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

set(all_checks 13)
set(standins ${PROJECT_BINARY_DIR}/standins)
set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
set(standin_args --call ZX1STA --timeout 3)

# The project's own module passes every check, isolated or in process.
check_case(own_module 0 COUNT ${all_checks} PASSES exports found size-rule untouched order
           exact-match bounded-reads repeat threads reload ARGS)
check_case(own_module_in_process 0 COUNT ${all_checks} ARGS --in-process)
if(WIN32)
    check_case(own_module_by_decorated_name 0 COUNT 2 ARGS --bind decorated --check exports --check found)
endif()
check_case(correct_standin 0 COUNT ${all_checks}
           ARGS ${standin_args} ${standins}/standin-correct${suffix})

# Each planted fault fails the check that names it; a crash or a hang fails its checks
# and the run goes on to the end.
foreach(fault
        "writes-on-failure:untouched:changed byte 0"
        "accepts-size-n:size-rule:answered 0, not 3"
        "writes-past-n:untouched:past the record"
        "writes-past-n:bounded-reads:crashed"
        "case-blind:exact-match:answered 0, not 1"
        "reads-8-bytes:bounded-reads:crashed: .* \\\\(the known callsign ending at a no-access page\\\\)"
        "size-before-call:order:answered 3, not 1"
        "crash-on-unknown:exact-match:crashed"
        "hang-on-empty-context:order:timed out after 3 s"
        "static-scratch:threads:rounds went wrong|crashed"
        "no-nul:found:no NUL within"
        "truncates-call:untouched:changed the callsign string"
        "fixed-copy:exact-match:crashed")
    string(REPLACE ":" ";" parts "${fault}")
    list(GET parts 0 variant)
    list(GET parts 1 check)
    list(GET parts 2 detail)
    set(passes found)
    if(check STREQUAL "found")
        set(passes "")
    endif()
    check_case(fault.${variant}.${check} 1 FAILS ${check} DETAIL "${detail}" COUNT ${all_checks}
               PASSES ${passes} ARGS ${standin_args} ${standins}/standin-${variant}${suffix})
endforeach()
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    check_case(fault.stdcall.convention 1 FAILS convention DETAIL "removed 16 bytes" COUNT ${all_checks}
               ARGS ${standin_args} ${standins}/standin-stdcall${suffix})
endif()

# A module that hangs while it loads is reported as not loaded, and the checker ends.
check_case(unavailable.hangs_on_load 69 STDERR "cannot load .*: timed out after 2 s"
           ARGS --timeout 2 ${standins}/standin-hang-on-load${suffix})

# Selecting, listing and failing the usual ways.
check_case(selected_checks 0 COUNT 2 ARGS --check found --check size-rule)
check_case(only_failed 1 COUNT 1 FAILS size-rule
           ARGS --only-failed --check found --check size-rule ${standin_args}
                ${standins}/standin-accepts-size-n${suffix})
check_case(usage.unknown_check 64 ARGS --check no-such-check)
check_case(usage.threads 64 ARGS --threads 0)
check_case(usage.timeout 64 ARGS --timeout 1.5)
check_case(usage.two_modules 64 ARGS a b)
check_case(unavailable.missing_module 69 ARGS ${standins}/no-such-module${suffix})
check_case(unavailable.wrong_call_is_a_failure_not_unavailable 1 FAILS found ARGS --call N0CALL)
check_case(output_full 74 OUTPUT full ARGS --check found)

add_test(NAME check.list COMMAND callbook-check --list)
set_tests_properties(check.list PROPERTIES PASS_REGULAR_EXPRESSION
    "^exports +[^\n]+\r?\nfound +.*\r?\nspeed +[^\n]+\r?\n$")
add_test(NAME check.table COMMAND callbook-check --check found --check null-pointers)
set_tests_properties(check.table PROPERTIES PASS_REGULAR_EXPRESSION
    "^callbook-check [0-9.]+: [^\n]+, call 'QZ7KVM'\r?\npass  found          record of 233 bytes[^\n]*\r?\nnote  null-pointers  [^\n]+\r?\n2 checks: 1 passed, 0 failed, 1 notes, 0 skipped\r?\n$")
