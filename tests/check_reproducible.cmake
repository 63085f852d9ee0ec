# Builds the module once more elsewhere, as another project's subdirectory and under
# another file name, and checks that the result is byte for byte the module under test.
#   cmake -DSOURCE=... -DTOOLCHAIN=... -DBUILD_TYPE=... -DWORK=... -DMODULE=... -P check_reproducible.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/parent)
file(WRITE ${WORK}/parent/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(Parent C CXX)
set(ORLIX_BUILD_HOST OFF CACHE BOOL \"\")
add_subdirectory([==[${SOURCE}]==] orlix)
set_target_properties(OrlixCallBook PROPERTIES OUTPUT_NAME OrlixCopy
                      RUNTIME_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/elsewhere)
")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${WORK}/parent -B ${WORK}/build -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    RESULT_VARIABLE failed OUTPUT_QUIET)
if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target OrlixCallBook
                    RESULT_VARIABLE failed OUTPUT_QUIET)
endif()
if(failed)
    message(FATAL_ERROR "the second build of the module failed")
endif()
get_filename_component(name ${MODULE} NAME)
file(SHA256 ${MODULE} first)
file(SHA256 ${WORK}/build/elsewhere/OrlixCopy.dll second)
if(NOT first STREQUAL second)
    message(FATAL_ERROR "${name} and the same built as elsewhere/OrlixCopy.dll differ: ${first} and ${second}")
endif()
file(REMOVE_RECURSE ${WORK})
