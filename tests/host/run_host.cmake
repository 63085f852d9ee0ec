# Runs a host program once and checks what it did.
#   cmake -DNAME=... -DWORK=dir -DHOST=... [-DEMULATOR=...] -DSTATUS=n [-DSTDOUT=regex]
#         [-DSTDERR=regex] [-DCHECK=json|raw|raw2] [-DINPUT=file] [-DOUTPUT=full|closed]
#         [-DTIMEOUT=seconds] [-DWORKDIR=dir] [-DLIMIT=kilobytes]
#         [-DPEAK_BELOW=megabytes -DTIME=program] -P run_host.cmake -- [host arguments...]
# Everything the run writes goes into WORK (the test's folder in the build tree), which is
# also the host's working folder unless WORKDIR says otherwise. The host's arguments are
# passed on exactly; CMake lists cannot carry an empty one, so the argument <empty> stands
# for it. OUTPUT sends standard output to /dev/full or closes it, and STDOUT is then not
# checked. LIMIT bounds the host's address space; PEAK_BELOW is the most resident memory
# the run may take, as GNU time measures it.
include(${CMAKE_CURRENT_LIST_DIR}/../expect_run.cmake)
if(NOT WORK)
    message(FATAL_ERROR "no WORK folder given for the test's files")
endif()
command_after_marker(args shown_args)
if(NOT TIMEOUT)
    set(TIMEOUT 60)
endif()
file(MAKE_DIRECTORY ${WORK})
if(NOT WORKDIR)
    set(WORKDIR ${WORK})
endif()

set(out_file ${WORK}/${NAME}.out)
set(peak_file ${WORK}/${NAME}.peak)
file(REMOVE ${out_file} ${peak_file})
set(input "")
if(INPUT)
    set(input "INPUT_FILE [==[${INPUT}]==]")
endif()
set(peak "")
if(PEAK_BELOW)
    set(peak PEAK ${peak_file} TIME ${TIME})
endif()
command_prefix(command OUTPUT ${OUTPUT} LIMIT ${LIMIT} ${peak})
if(NOT OUTPUT)
    set(input "${input} OUTPUT_FILE [==[${out_file}]==]")
endif()
cmake_language(EVAL CODE "
    execute_process(COMMAND ${command} ${EMULATOR} [==[${HOST}]==] ${args} ${input}
                    WORKING_DIRECTORY [==[${WORKDIR}]==]
                    TIMEOUT ${TIMEOUT} RESULT_VARIABLE status ERROR_VARIABLE err)")
if(NOT EXISTS ${out_file})
    file(WRITE ${out_file} "")
endif()

# Windows programs end their text lines with CR LF.
string(REPLACE "\r\n" "\n" err "${err}")

expect_run("${status}" "${err}" EMPTY_STDERR)

if(PEAK_BELOW)
    expect_peak_below(${peak_file} ${PEAK_BELOW})
endif()

if(CHECK MATCHES "^raw")
    # The record's 233 bytes and its NUL (twice for raw2), nothing more.
    file(READ ${out_file} hex HEX)
    set(record_hex "0102515a374b564d0103.*4265656b656570696e6700")
    if(CHECK STREQUAL "raw2")
        set(expected_length 936)
        set(record_hex "^${record_hex}${record_hex}$")
    else()
        set(expected_length 468)
        set(record_hex "^${record_hex}$")
    endif()
    string(LENGTH "${hex}" length)
    if(NOT length EQUAL expected_length OR NOT hex MATCHES "${record_hex}")
        string(APPEND problems "raw output is not the record with its NUL: ${hex}\n")
    endif()
else()
    file(READ ${out_file} out)
    string(REPLACE "\r\n" "\n" out "${out}")
    if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
        string(APPEND problems "standard output does not match '${STDOUT}'\n")
    endif()
    if(CHECK STREQUAL "json")
        # One object on one line: the record.
        string(REGEX REPLACE "\n$" "" line "${out}")
        if(line MATCHES "\n")
            string(APPEND problems "JSON output is more than one line\n")
        endif()
        string(JSON call ERROR_VARIABLE json_error GET "${line}" call)
        string(JSON grid ERROR_VARIABLE json_error GET "${line}" grid)
        string(JSON callsign ERROR_VARIABLE json_error GET "${line}" callsign)
        string(JSON count ERROR_VARIABLE json_error LENGTH "${line}" fields)
        string(JSON last_code ERROR_VARIABLE json_error GET "${line}" fields 19 code)
        if(json_error OR NOT grid STREQUAL "KO31WG" OR NOT callsign STREQUAL "QZ7KVM"
           OR NOT call STREQUAL "QZ7KVM" OR NOT count EQUAL 20 OR NOT last_code EQUAL 255)
            string(APPEND problems "JSON output is not the record (${json_error})\n")
        endif()
    endif()
endif()

if(problems)
    file(READ ${out_file} shown)
    message(FATAL_ERROR "${HOST}${shown_args}\n${problems}--- stdout\n${shown}--- stderr\n${err}")
endif()
