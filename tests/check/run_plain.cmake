# Runs callbook-check with the arguments after "--" and checks its exit status, that its
# standard output matches OUT and that its standard error is empty.
#   cmake -DCHECKER=... [-DEMULATOR=...] -DSTATUS=n -DOUT=regex -P run_plain.cmake -- args...
set(args "")
set(after_marker FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after_marker)
        list(APPEND args "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after_marker TRUE)
    endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${CHECKER} ${args} RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
include(${CMAKE_CURRENT_LIST_DIR}/../expect_run.cmake)
expect_run("${status}" "${err}" EMPTY_STDERR)
if(NOT out MATCHES "${OUT}")
    string(APPEND problems "standard output does not match '${OUT}'\n")
endif()
if(problems)
    message(FATAL_ERROR "callbook-check ${args}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
