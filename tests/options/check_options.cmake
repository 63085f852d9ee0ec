# Every combination of the build options configures, and a project that adds this one as
# a subdirectory gets the library without its tests and benchmarks, and installs none of
# it unless it asks.
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -P check_options.cmake
file(REMOVE_RECURSE ${WORK})
foreach(host ON OFF)
    foreach(tests ON OFF)
        foreach(bench ON OFF)
            set(tree ${WORK}/host-${host}-tests-${tests}-bench-${bench})
            execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} -G ${GENERATOR}
                                    -DORLIX_BUILD_HOST=${host} -DORLIX_BUILD_TESTS=${tests}
                                    -DORLIX_BUILD_BENCH=${bench}
                            RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
            if(failed)
                message(FATAL_ERROR "HOST=${host} TESTS=${tests} BENCH=${bench} does not configure:\n${log}")
            endif()
        endforeach()
    endforeach()
endforeach()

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
