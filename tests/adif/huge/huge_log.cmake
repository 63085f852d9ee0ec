# callbook-lookup --adif on a log with a unit far larger than memory holds, made as it is
# read: LOG, a small log whose "<NOTES:8>@@DATA@@"-like fields (any name, 8 bytes of
# @@DATA@@), @@TEXT@@ and @@ZERO@@ stand for SIZE bytes, is filled as it stands first; the
# large log must then be filled to the same bytes with those grown, with the same standard
# error, in under 64 MiB of resident memory, leaving nothing in its temporary folder.
#   cmake -DHOST=... -DMODULE=... -DRUNNER=... -DLOG=file -DSIZE=bytes -DWORK=dir
#         [-DKILL_AFTER=bytes] -P huge_log.cmake -- [host arguments]
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../expect_run.cmake)
command_after_marker(args shown_args)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tmp)
set(ENV{TMPDIR} ${WORK}/tmp)
file(READ ${LOG} small)
cmake_language(EVAL CODE "
    execute_process(COMMAND \${HOST} --module \${MODULE} ${args} --adif -
                    INPUT_FILE \${LOG} OUTPUT_FILE \${WORK}/small.out ERROR_VARIABLE small_err
                    RESULT_VARIABLE status TIMEOUT 60)")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the small log: exit status ${status}\n${small_err}")
endif()
file(READ ${WORK}/small.out filled)

# The templates of the large log and of what it is filled to.
function(grow var)
    set(text "${${var}}")
    string(REPLACE ":8>@@DATA@@" ":{LENGTH}>{DATA}" text "${text}")
    string(REGEX REPLACE ":8:([A-Za-z])>@@DATA@@" ":{LENGTH}:\\1>{DATA}" text "${text}")
    string(REPLACE "@@TEXT@@" "{TEXT}" text "${text}")
    string(REPLACE "@@ZERO@@" "{ZERO}" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()
grow(small)
grow(filled)
if(NOT small MATCHES "{DATA}|{TEXT}|{ZERO}")
    message(FATAL_ERROR "${LOG} holds nothing that stands for SIZE bytes")
endif()
file(WRITE ${WORK}/in.template "${small}")
file(WRITE ${WORK}/expected.template "${filled}")

set(kill "")
if(KILL_AFTER)
    set(kill --kill-after ${KILL_AFTER} --folder ${WORK}/tmp)
endif()
cmake_language(EVAL CODE "
    execute_process(COMMAND \${RUNNER} --in \${WORK}/in.template --expect \${WORK}/expected.template
                            --size \${SIZE} --peak-below 64 \${kill}
                            -- \${HOST} --module \${MODULE} ${args} --adif -
                    OUTPUT_VARIABLE measured ERROR_VARIABLE err RESULT_VARIABLE status
                    TIMEOUT 600)")
message(STATUS "${measured}")
set(problems "")
if(NOT status EQUAL 0)
    string(APPEND problems "${err}")
elseif(NOT KILL_AFTER AND NOT err STREQUAL small_err)
    string(APPEND problems "standard error:\n${err}\nnot as for the small log:\n${small_err}\n")
endif()
file(GLOB left ${WORK}/tmp/*)
if(left)
    string(APPEND problems "left in the temporary folder: ${left}\n")
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE ${WORK})
