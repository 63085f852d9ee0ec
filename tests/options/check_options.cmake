# One combination of the build options configures (CASE host-ON-tests-OFF-bench-ON and
# the like), or, for CASE subdirectory, a project that adds this one as a subdirectory
# gets the library without its tests and benchmarks, and installs none of it unless it
# asks.
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DCASE=... -P check_options.cmake
file(REMOVE_RECURSE ${WORK})
if(CASE MATCHES "^host-(ON|OFF)-tests-(ON|OFF)-bench-(ON|OFF)$")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
                            -DORLIX_BUILD_HOST=${CMAKE_MATCH_1} -DORLIX_BUILD_TESTS=${CMAKE_MATCH_2}
                            -DORLIX_BUILD_BENCH=${CMAKE_MATCH_3}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(failed)
        message(FATAL_ERROR "${CASE} does not configure:\n${log}")
    endif()
    file(REMOVE_RECURSE ${WORK})
    return()
elseif(NOT CASE STREQUAL "subdirectory")
    message(FATAL_ERROR "CASE is host-ON|OFF-tests-ON|OFF-bench-ON|OFF or subdirectory, not '${CASE}'")
endif()

file(MAKE_DIRECTORY ${WORK}/parent)
file(WRITE ${WORK}/parent/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(Parent C CXX)
add_subdirectory([==[${SOURCE}]==] orlix)
if(NOT TARGET OrlixCallBook::OrlixCallBook)
    message(FATAL_ERROR \"no OrlixCallBook::OrlixCallBook\")
endif()
if(TARGET lookup_tests OR TARGET lookup_bench OR TARGET load_bench)
    message(FATAL_ERROR \"tests or benchmarks built for a parent project\")
endif()
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/parent -B ${WORK}/parent/build -G ${GENERATOR}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "a parent project cannot add this one as a subdirectory:\n${log}")
endif()

# The parent installs nothing of ours unless it asks with ORLIX_INSTALL.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/parent/build
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK}/parent/build --prefix ${WORK}/quiet
                    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
endif()
file(GLOB_RECURSE installed ${WORK}/quiet/*)
if(failed OR installed)
    message(FATAL_ERROR "a parent project's install puts in place: ${installed}\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DORLIX_INSTALL=ON ${WORK}/parent/build
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/parent/build
                    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
endif()
if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK}/parent/build --prefix ${WORK}/asked
                            --component Development
                    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
endif()
if(failed OR NOT EXISTS ${WORK}/asked/include/OrlixCallBook.h)
    message(FATAL_ERROR "a parent project that asks with ORLIX_INSTALL gets no header:\n${log}")
endif()
file(REMOVE_RECURSE ${WORK})
