# Runs a program once and checks how it ended: its exit status and what it printed.
#   cmake -DSTATUS=n [-DSTDOUT=regex] [-DSTDERR=regex] [-DEMPTY_STDERR=1] [-DTIMEOUT=seconds]
#         [-DWORKDIR=dir] [-DINPUT=file] -P expect_run.cmake -- program [arguments...]
# The exit status must be STATUS and standard output must match STDOUT when one is given;
# standard error must match STDERR when one is given, or with EMPTY_STDERR be empty. Line
# endings are LF before matching (Windows programs end their lines with CR LF).
#
# Included by the runner scripts of the tests, it gives them the pieces they share:
# expect_run(), command_after_marker(), command_prefix(), expect_peak_below() and
# expect_folder_holds().

# The first checks the runner scripts make of a finished run, which start their list of
# `problems`: the exit status must be STATUS, and standard error must match the pattern
# STDERR when one is given; with EMPTY_STDERR, standard error must otherwise be empty.
#   expect_run("${status}" "${err}" [EMPTY_STDERR])
function(expect_run status err)
    cmake_parse_arguments(PARSE_ARGV 2 expect "EMPTY_STDERR" "" "")
    set(found "")
    if(NOT status STREQUAL STATUS)
        string(APPEND found "exit status ${status}, expected ${STATUS}\n")
    endif()
    if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
        string(APPEND found "standard error does not match '${STDERR}'\n")
    elseif(expect_EMPTY_STDERR AND NOT DEFINED STDERR AND NOT err STREQUAL "")
        string(APPEND found "unexpected standard error\n")
    endif()
    set(problems "${found}" PARENT_SCOPE)
endfunction()

# The arguments after `--` on the command line of the script, each one bracket-quoted for
# cmake_language(EVAL) into `var`, and shown quoted for a message into `shown_var`. CMake
# lists cannot carry an empty argument, so the argument <empty> stands for one. With
# REPLACE, each occurrence of FROM in an argument becomes TO.
#   command_after_marker(var shown_var [REPLACE from to])
function(command_after_marker var shown_var)
    cmake_parse_arguments(PARSE_ARGV 2 marker "" "" "REPLACE")
    set(words "")
    set(shown "")
    set(after_marker FALSE)
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(i RANGE ${last})
        set(arg "${CMAKE_ARGV${i}}")
        if(after_marker)
            if(arg STREQUAL "<empty>")
                set(arg "")
            endif()
            if(marker_REPLACE)
                list(GET marker_REPLACE 0 from)
                list(GET marker_REPLACE 1 to)
                string(REPLACE "${from}" "${to}" arg "${arg}")
            endif()
            string(APPEND words " [==[${arg}]==]")
            string(APPEND shown " '${arg}'")
        elseif(arg STREQUAL "--")
            set(after_marker TRUE)
        endif()
    endforeach()
    set(${var} "${words}" PARENT_SCOPE)
    set(${shown_var} "${shown}" PARENT_SCOPE)
endfunction()

# The words to put before a command for cmake_language(EVAL), into `var`, for what the run
# needs around the program (nothing when no option is given):
#   OUTPUT full|closed  standard output on /dev/full, or closed (through sh)
#   LIMIT kilobytes     the address space limited to that (ulimit -v)
#   PEAK file           the program's peak resident memory in kilobytes written to file,
#                       by TIME (GNU time)
#   command_prefix(var [OUTPUT full|closed] [LIMIT kilobytes] [PEAK file TIME program])
function(command_prefix var)
    cmake_parse_arguments(PARSE_ARGV 1 prefix "" "OUTPUT;LIMIT;PEAK;TIME" "")
    set(script "")
    if(prefix_LIMIT)
        string(APPEND script "ulimit -v ${prefix_LIMIT} && ")
    endif()
    string(APPEND script "exec \"$@\"")
    if(prefix_OUTPUT STREQUAL "full")
        string(APPEND script " >/dev/full")
    elseif(prefix_OUTPUT STREQUAL "closed")
        string(APPEND script " >&-")
    elseif(prefix_OUTPUT)
        message(FATAL_ERROR "OUTPUT takes full or closed, not '${prefix_OUTPUT}'")
    endif()
    set(words "")
    if(prefix_PEAK)
        if(NOT prefix_TIME)
            message(FATAL_ERROR "PEAK needs TIME, the GNU time program")
        endif()
        set(words "[==[${prefix_TIME}]==] -f %M -o [==[${prefix_PEAK}]==] ")
    endif()
    if(prefix_LIMIT OR prefix_OUTPUT)
        string(APPEND words "sh -c [==[${script}]==] sh")
    endif()
    set(${var} "${words}" PARENT_SCOPE)
endfunction()

# Adds to `problems` when the peak memory that command_prefix(PEAK file) measured is not
# below `megabytes`. GNU time writes the figure last, after a line on how the program
# ended when that was not with status 0.
#   expect_peak_below(file megabytes)
function(expect_peak_below file megabytes)
    set(found "${problems}")
    file(READ ${file} measured)
    if(NOT measured MATCHES "([0-9]+)[ \n]*$")
        string(APPEND found "no peak memory measured: '${measured}'\n")
    else()
        math(EXPR peak "${CMAKE_MATCH_1} / 1024")
        if(NOT peak LESS megabytes)
            string(APPEND found "the run took ${peak} MB at its peak, not below ${megabytes} MB\n")
        endif()
    endif()
    set(problems "${found}" PARENT_SCOPE)
endfunction()

# Adds to `problems` when the folder `work` holds other entries than the names `files`
# (hidden ones counted), in any order: what a run left behind beside its output.
#   expect_folder_holds(work files)
function(expect_folder_holds work files)
    set(found "${problems}")
    file(GLOB held RELATIVE ${work} ${work}/* ${work}/.*)
    list(SORT held)
    set(wanted ${files})
    list(SORT wanted)
    if(NOT "${held}" STREQUAL "${wanted}")
        string(APPEND found "the folder holds '${held}', not '${wanted}'\n")
    endif()
    set(problems "${found}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    return()
endif()

# Run as a script: the program after `--`, checked.
command_after_marker(command shown)
if(command STREQUAL "")
    message(FATAL_ERROR "no program given after --")
endif()
if(NOT DEFINED STATUS)
    message(FATAL_ERROR "no STATUS given: the exit status is always checked")
endif()
if(NOT WORKDIR)
    set(WORKDIR .)
endif()
set(options "")
if(TIMEOUT)
    string(APPEND options " TIMEOUT ${TIMEOUT}")
endif()
if(INPUT)
    string(APPEND options " INPUT_FILE [==[${INPUT}]==]")
endif()
cmake_language(EVAL CODE "
    execute_process(COMMAND ${command} WORKING_DIRECTORY [==[${WORKDIR}]==] ${options}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)")
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
if(EMPTY_STDERR)
    expect_run("${status}" "${err}" EMPTY_STDERR)
else()
    expect_run("${status}" "${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
    string(APPEND problems "standard output does not match '${STDOUT}'\n")
endif()
if(problems)
    message(FATAL_ERROR "${shown}\n${problems}--- stdout\n${out}--- stderr\n${err}")
endif()
message(STATUS "${shown}: exit status ${status}\n${out}")
