# Runs callbook-lookup on an ADIF log once and checks what it did, byte for byte.
#   cmake -DHOST=... [-DEMULATOR=...] -DNAME=... -DSTATUS=n -DWORK=dir
#         [-DSETUP=src>name;...]  files copied into WORK (emptied first) before the run
#         [-DSTDIN=file] [-DSTDOUT=expected file] [-DFULL=1] (standard output on /dev/full)
#         [-DRESULT=name -DEXPECTED=file]  a file in WORK that must equal EXPECTED
#         [-DFILES=name;...]  the files WORK must hold afterwards, and no others
#         [-DSTDERR=regex]  (without it, standard error must be empty)
#         [-DMODE=octal]  the files set up get these permissions, and RESULT must have them
#                         afterwards (POSIX only)
#         [-DLIMIT=kilobytes]  the address space of the run bounded to that
#         [-DPEAK_BELOW=megabytes -DTIME=program]  the most resident memory the run may
#                         take, as GNU time measures it
#         -P run_adif.cmake -- [host arguments; {WORK} stands for WORK]
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../expect_run.cmake)
command_after_marker(args shown_args REPLACE "{WORK}" "${WORK}")

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(pair IN LISTS SETUP)
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(COPY_FILE ${from} ${WORK}/${to})
    if(MODE)
        execute_process(COMMAND chmod ${MODE} ${WORK}/${to} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "chmod ${MODE} ${WORK}/${to} failed")
        endif()
    endif()
endforeach()

set(out_file ${WORK}.stdout)
set(redirect "OUTPUT_FILE [==[${out_file}]==]")
set(output "")
if(FULL)
    set(output OUTPUT full)
    set(redirect "")
endif()
set(peak "")
if(PEAK_BELOW)
    set(peak PEAK ${WORK}.peak TIME ${TIME})
endif()
command_prefix(prefix ${output} LIMIT ${LIMIT} ${peak})
if(STDIN)
    string(APPEND redirect " INPUT_FILE [==[${STDIN}]==]")
endif()
cmake_language(EVAL CODE "
    execute_process(COMMAND ${prefix} ${EMULATOR} [==[${HOST}]==] ${args} ${redirect}
                    WORKING_DIRECTORY [==[${WORK}]==]
                    TIMEOUT 60 RESULT_VARIABLE status ERROR_VARIABLE err)")
string(REPLACE "\r\n" "\n" err "${err}")

expect_run("${status}" "${err}" EMPTY_STDERR)
if(PEAK_BELOW)
    expect_peak_below(${WORK}.peak ${PEAK_BELOW})
endif()
macro(compare actual expected what)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${actual} ${expected}
                    RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "${what} differs from ${expected}: see ${actual}\n")
    endif()
endmacro()
if(STDOUT)
    compare(${out_file} ${STDOUT} "standard output")
endif()
if(RESULT)
    compare(${WORK}/${RESULT} ${EXPECTED} "${RESULT}")
    if(MODE)
        execute_process(COMMAND stat -c %a ${WORK}/${RESULT} OUTPUT_VARIABLE mode
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REGEX REPLACE "^0+" "" wanted_mode "${MODE}")
        if(NOT mode STREQUAL wanted_mode)
            string(APPEND problems "${RESULT} has mode ${mode}, not ${wanted_mode}\n")
        endif()
    endif()
endif()
if(DEFINED FILES)
    expect_folder_holds(${WORK} "${FILES}")
endif()

if(problems)
    message(FATAL_ERROR "${HOST}${shown_args}\n${problems}--- stderr\n${err}")
endif()
