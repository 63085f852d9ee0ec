# Builds the module once more in a fresh tree elsewhere and checks that the result is
# byte for byte the module under test.
#   cmake -DSOURCE=... -DTOOLCHAIN=... -DBUILD_TYPE=... -DWORK=... -DMODULE=... -P check_reproducible.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
            -DORLIX_BUILD_TESTS=OFF -DORLIX_BUILD_HOST=OFF -DORLIX_BUILD_BENCH=OFF
    RESULT_VARIABLE failed OUTPUT_QUIET)
if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} --target OrlixCallBook
                    RESULT_VARIABLE failed OUTPUT_QUIET)
endif()
if(failed)
    message(FATAL_ERROR "the second build of the module failed")
endif()
get_filename_component(name ${MODULE} NAME)
file(SHA256 ${MODULE} first)
file(SHA256 ${WORK}/${name} second)
if(NOT first STREQUAL second)
    message(FATAL_ERROR "two builds of ${name} differ: ${first} and ${second}")
endif()
file(REMOVE_RECURSE ${WORK})
