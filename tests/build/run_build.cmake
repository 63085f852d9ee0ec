# Runs callbook-build once and checks what it did.
#   cmake -DBUILDER=... [-DEMULATOR=...] -DSTATUS=n -DWORK=dir
#         [-DSETUP=src>name;...]  files copied into WORK (emptied first) before the run
#         [-DSTDOUT=regex]  what standard output must match
#         [-DSTDERR=regex]  (without it, standard error must be empty)
#         [-DFILES=name;...]  the files WORK must hold afterwards, and no others
#         [-DSAME=name>file;...]  files in WORK that must equal the file given, byte for byte
#         -P run_build.cmake -- [arguments; {WORK} stands for WORK]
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
endforeach()

cmake_language(EVAL CODE "
    execute_process(COMMAND \${EMULATOR} \${BUILDER} ${args} WORKING_DIRECTORY \${WORK}
                    TIMEOUT 120 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
string(REPLACE "\r\n" "\n" err "${err}")
string(REPLACE "\r\n" "\n" out "${out}")

expect_run("${status}" "${err}" EMPTY_STDERR)
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
    string(APPEND problems "standard output does not match '${STDOUT}'\n")
endif()
if(DEFINED FILES)
    expect_folder_holds(${WORK} "${FILES}")
endif()
foreach(pair IN LISTS SAME)
    string(REPLACE ">" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 file)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${file}
                    RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "${name} differs from ${file}\n")
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "${BUILDER}${shown_args}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
