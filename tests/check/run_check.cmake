# Runs callbook-check once with --format json and checks its verdict.
#   cmake -DCHECKER=... [-DEMULATOR=...] -DSTATUS=n [-DFAILS=check] [-DDETAIL=regex]
#         [-DCOUNT=n|all] [-DPASSES=check;check] [-DOUTPUT=full] [-DSTDERR=regex]
#         [-DTIMEOUT=seconds] [-DHINT=regex]
#         -P run_check.cmake -- args...
# FAILS names a check that must fail and DETAIL what its detail must say; COUNT is the
# number of checks the report must hold (a crash or hang must not cut the run short), or
# "all" for as many as --list names. TIMEOUT bounds the run (default 600 s).
include(${CMAKE_CURRENT_LIST_DIR}/../expect_run.cmake)
command_after_marker(args shown_args)

if(NOT TIMEOUT)
    set(TIMEOUT 600)
endif()
if(COUNT STREQUAL "all")
    execute_process(COMMAND ${EMULATOR} ${CHECKER} --list OUTPUT_VARIABLE list RESULT_VARIABLE listed)
    string(REGEX MATCHALL "\n" lines "${list}")
    list(LENGTH lines COUNT)
    if(NOT listed EQUAL 0 OR COUNT LESS 10)
        message(FATAL_ERROR "callbook-check --list: status ${listed}\n${list}")
    endif()
endif()

if(OUTPUT STREQUAL "full")
    command_prefix(prefix OUTPUT full)
    cmake_language(EVAL CODE "
        execute_process(COMMAND ${prefix} ${EMULATOR} [==[${CHECKER}]==] ${args}
                        RESULT_VARIABLE status ERROR_VARIABLE err TIMEOUT 600)")
    if(NOT status EQUAL STATUS OR NOT err MATCHES "cannot write standard output")
        message(FATAL_ERROR "callbook-check${shown_args} >/dev/full: status ${status}\n${err}")
    endif()
    return()
endif()

cmake_language(EVAL CODE "
    execute_process(COMMAND ${EMULATOR} [==[${CHECKER}]==] --format json ${args}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                    TIMEOUT ${TIMEOUT})")
expect_run("${status}" "${err}")
if(STATUS LESS 2)
    string(JSON count ERROR_VARIABLE json_error LENGTH "${out}" checks)
    if(json_error)
        string(APPEND problems "the output is not the JSON report: ${json_error}\n")
    else()
        string(JSON failed GET "${out}" failed)
        if(STATUS EQUAL 0 AND NOT failed EQUAL 0)
            string(APPEND problems "${failed} checks failed\n")
        endif()
        if(DEFINED COUNT AND NOT count EQUAL COUNT)
            string(APPEND problems "${count} checks reported, expected ${COUNT}\n")
        endif()
        # Each check's status by name.
        math(EXPR last_check "${count} - 1")
        foreach(i RANGE ${last_check})
            string(JSON name GET "${out}" checks ${i} name)
            string(JSON check_status GET "${out}" checks ${i} status)
            string(JSON detail GET "${out}" checks ${i} detail)
            set(status_${name} ${check_status})
            set(detail_${name} "${detail}")
        endforeach()
        if(DEFINED FAILS)
            if(NOT status_${FAILS} STREQUAL "fail")
                string(APPEND problems "check ${FAILS} is '${status_${FAILS}}', not fail\n")
            elseif(DEFINED DETAIL AND NOT detail_${FAILS} MATCHES "${DETAIL}")
                string(APPEND problems "check ${FAILS} says '${detail_${FAILS}}', not '${DETAIL}'\n")
            endif()
        endif()
        if(DEFINED HINT)
            string(JSON hint ERROR_VARIABLE hint_error GET "${out}" hint)
            if(NOT hint MATCHES "${HINT}")
                string(APPEND problems "the hint is '${hint}', not '${HINT}'\n")
            endif()
        endif()
        foreach(name IN LISTS PASSES)
            if(NOT status_${name} STREQUAL "pass")
                string(APPEND problems "check ${name} is '${status_${name}}', not pass\n")
            endif()
        endforeach()
    endif()
endif()
if(problems)
    message(FATAL_ERROR "callbook-check${shown_args}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
