# Every combination of the build options configures, and a project that adds this one as
# a subdirectory gets the library without its tests and benchmarks.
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
file(REMOVE_RECURSE ${WORK})
