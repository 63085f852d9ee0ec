# Builds a module with callbook-build and uses it as hosts do. Each step runs only when
# its variables are given; every program runs under EMULATOR (Wine for the Windows builds).
#   cmake -DBUILDER=... [-DEMULATOR=...] -DWORK=dir -DTABLE=file -DMODULE=name
#         [-DBUILD_ARGS=arg;...] [-DBUILD_STDERR=regex]  (without it, nothing on stderr)
#         [-DOLD=file]  stands at MODULE before the build, and must be replaced
#         [-DCHECKER=... -DCALL=callsign]      callbook-check passes the module
#         [-DLOOKUP=... [-DLOOKUP_ARGS=arg;...]  callbook-lookup --module MODULE ARGS exits 0
#          -DLOOKUP_EXPECTED=file | -DLOOKUP_MATCH=regex]  and prints that
#         [-DHOST=... -DCALL=callsign -DHOST_EXPECTED=file]  the C host prints that
#         [-DHEADERS=... -DHEADERS_MATCH=regex]  the module's headers read back say that
#         [-DSAME_FROM=table;...]  each of these tables gives the same bytes again
#         [-DROUND_TRIP=log]  callbook-lookup --adif fills this copy of TABLE, from which
#                             the station fields were removed, back to TABLE
#         -P run_module.cmake
cmake_minimum_required(VERSION 3.25)
set(problems "")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(module ${WORK}/${MODULE})
if(DEFINED OLD)
    file(COPY_FILE ${OLD} ${module})
endif()

# run(STATUS what OUT command...): runs the command, wants STATUS, output in OUT.
function(run want what out)
    execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY ${WORK} TIMEOUT 120
                    RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    string(REPLACE "\r\n" "\n" stdout "${stdout}")
    string(REPLACE "\r\n" "\n" stderr "${stderr}")
    if(NOT status STREQUAL want)
        string(APPEND problems "${what}: exit status ${status}, expected ${want}\n--- stdout\n${stdout}--- stderr\n${stderr}\n")
    endif()
    set(${out} "${stdout}" PARENT_SCOPE)
    set(${out}_err "${stderr}" PARENT_SCOPE)
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

function(same_text actual expected what)
    file(READ ${expected} wanted)
    if(NOT actual STREQUAL wanted)
        file(WRITE ${WORK}/${what}.actual "${actual}")
        string(APPEND problems "${what} differs from ${expected}: see ${WORK}/${what}.actual\n")
        set(problems "${problems}" PARENT_SCOPE)
    endif()
endfunction()

run(0 "callbook-build" built ${BUILDER} ${TABLE} --output ${module} ${BUILD_ARGS})
if(DEFINED BUILD_STDERR)
    if(NOT built_err MATCHES "${BUILD_STDERR}")
        string(APPEND problems "callbook-build's standard error does not match '${BUILD_STDERR}':\n${built_err}\n")
    endif()
elseif(NOT built_err STREQUAL "")
    string(APPEND problems "callbook-build said:\n${built_err}\n")
endif()
file(GLOB held RELATIVE ${WORK} ${WORK}/* ${WORK}/.*)
if(NOT held STREQUAL MODULE)
    string(APPEND problems "the folder holds '${held}', not the module alone\n")
endif()
if(DEFINED OLD)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${module} ${OLD}
                    RESULT_VARIABLE differs)
    if(NOT differs)
        string(APPEND problems "${MODULE} is still the file that stood there before\n")
    endif()
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()

if(DEFINED CHECKER)
    run(0 "callbook-check" checked ${CHECKER} --call ${CALL} ${module})
endif()
if(DEFINED LOOKUP_ARGS)
    run(0 "callbook-lookup" shown ${LOOKUP} --module ${module} ${LOOKUP_ARGS})
    if(DEFINED LOOKUP_EXPECTED)
        same_text("${shown}" ${LOOKUP_EXPECTED} lookup)
    endif()
    if(DEFINED LOOKUP_MATCH AND NOT shown MATCHES "${LOOKUP_MATCH}")
        string(APPEND problems "callbook-lookup's output does not match '${LOOKUP_MATCH}':\n${shown}\n")
    endif()
endif()
if(DEFINED HOST)
    run(0 "the C host" hosted ${HOST} ${module} ${CALL})
    same_text("${hosted}" ${HOST_EXPECTED} host)
endif()
if(DEFINED HEADERS)
    run(0 "module-headers" headers ${HEADERS} ${module})
    if(NOT headers MATCHES "${HEADERS_MATCH}")
        string(APPEND problems "the headers say '${headers}', not '${HEADERS_MATCH}'\n")
    endif()
endif()
set(count 0)
foreach(table IN LISTS SAME_FROM)
    math(EXPR count "${count} + 1")
    # Under the same name: the module records its name.
    file(MAKE_DIRECTORY ${WORK}/again${count})
    set(again ${WORK}/again${count}/${MODULE})
    run(0 "callbook-build ${table}" rebuilt ${BUILDER} ${table} --output ${again} ${BUILD_ARGS})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${module} ${again}
                    RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "the module built from ${table} differs from the one from ${TABLE}\n")
    endif()
endforeach()
if(DEFINED ROUND_TRIP)
    run(0 "callbook-lookup --adif" filled ${LOOKUP} --module ${module} --quiet --adif ${ROUND_TRIP}
        --output ${WORK}/filled.adi)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/filled.adi ${TABLE}
                    RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "the filled log ${WORK}/filled.adi differs from ${TABLE}\n")
    endif()
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
