# Runs callbook-lookup once and checks what it did.
#   cmake -DNAME=... -DHOST=... [-DEMULATOR=...] -DSTATUS=n [-DSTDOUT=regex]
#         [-DSTDERR=regex] [-DCHECK=json|raw] -P run_host.cmake -- [host arguments...]
# The host's arguments are passed on exactly; CMake lists cannot carry an empty one, so
# the argument <empty> stands for it.
set(args "")
set(shown_args "")
set(after_marker FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after_marker)
        if(CMAKE_ARGV${i} STREQUAL "<empty>")
            set(CMAKE_ARGV${i} "")
        endif()
        string(APPEND args " [==[${CMAKE_ARGV${i}}]==]")
        string(APPEND shown_args " '${CMAKE_ARGV${i}}'")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after_marker TRUE)
    endif()
endforeach()

set(out_file ${CMAKE_CURRENT_BINARY_DIR}/host-${NAME}.out)
cmake_language(EVAL CODE "
    execute_process(COMMAND ${EMULATOR} [==[${HOST}]==] ${args}
                    RESULT_VARIABLE status OUTPUT_FILE [==[${out_file}]==] ERROR_VARIABLE err)")

set(problems "")
if(NOT status STREQUAL STATUS)
    string(APPEND problems "exit status ${status}, expected ${STATUS}\n")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    string(APPEND problems "standard error does not match '${STDERR}'\n")
endif()
if(NOT DEFINED STDERR AND NOT err STREQUAL "")
    string(APPEND problems "unexpected standard error\n")
endif()

if(CHECK STREQUAL "raw")
    # The record's 233 bytes and its NUL, nothing more.
    file(READ ${out_file} hex HEX)
    string(LENGTH "${hex}" length)
    if(NOT length EQUAL 468 OR NOT hex MATCHES "^0102515a374b564d0103"
       OR NOT hex MATCHES "4265656b656570696e6700$")
        string(APPEND problems "raw output is not the record with its NUL: ${hex}\n")
    endif()
else()
    file(READ ${out_file} out)
    if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
        string(APPEND problems "standard output does not match '${STDOUT}'\n")
    endif()
    if(CHECK STREQUAL "json")
        string(JSON grid ERROR_VARIABLE json_error GET "${out}" grid)
        string(JSON callsign ERROR_VARIABLE json_error GET "${out}" callsign)
        string(JSON count ERROR_VARIABLE json_error LENGTH "${out}" fields)
        string(JSON last_code ERROR_VARIABLE json_error GET "${out}" fields 19 code)
        if(json_error OR NOT grid STREQUAL "KO31WG" OR NOT callsign STREQUAL "QZ7KVM"
           OR NOT count EQUAL 20 OR NOT last_code EQUAL 255)
            string(APPEND problems "JSON output is not the record (${json_error})\n")
        endif()
    endif()
endif()

if(problems)
    file(READ ${out_file} shown)
    message(FATAL_ERROR "callbook-lookup${shown_args}\n${problems}--- stdout\n${shown}--- stderr\n${err}")
endif()
