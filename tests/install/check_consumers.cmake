# Installs the build into a fresh prefix and builds and runs a consumer against it three
# ways: a CMake project with find_package, a compiler given what pkg-config says, and a
# compiler given -I, -L and -l by hand.
#   cmake -DBUILD=... -DSTAGE=... -DCONSUMER=dir -DCC=... [-DPKG_CONFIG=...] [-DSANITIZE=...]
#         -P check_consumers.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}/prefix
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()
set(prefix ${STAGE}/prefix)
include(GNUInstallDirs)
set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
set(flags "")
if(SANITIZE)
    set(flags -fsanitize=${SANITIZE})
endif()

function(run_consumer how program)
    execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^consumer 1\\.0\\.0: QZ7KVM\n$")
        message(FATAL_ERROR "consumer built ${how}: status ${status}\n${out}${err}")
    endif()
endfunction()

function(check step)
    if(${ARGN})
        message(FATAL_ERROR "${step}")
    endif()
endfunction()

# find_package, through the imported target alone.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${STAGE}/cmake -G Ninja
                        -DCMAKE_C_COMPILER=${CC} "-DCMAKE_C_FLAGS=${flags}"
                        -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
check("find_package(OrlixCallBook 1.0 CONFIG) failed:\n${log}" failed)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${STAGE}/cmake
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
check("the find_package consumer does not build:\n${log}" failed)
run_consumer("with find_package" ${STAGE}/cmake/consumer)

# The version file refuses a version the package does not provide.
file(WRITE ${STAGE}/v2/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.16)\nproject(v2 NONE)\nfind_package(OrlixCallBook 2.0 CONFIG REQUIRED)\n")
# It must fail for the version alone, with CMake's message naming the version found.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${STAGE}/v2 -B ${STAGE}/v2/build
                        -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
check("find_package(OrlixCallBook 2.0) was satisfied by version 1" NOT failed)
check("find_package(OrlixCallBook 2.0) failed for another reason than the version:\n${log}"
      NOT log MATCHES "OrlixCallBookConfig\\.cmake, version: 1\\.0\\.0")

# pkg-config, with the library folder on the loader's path as a user would set it.
set(ENV{LD_LIBRARY_PATH} ${libdir})
if(PKG_CONFIG)
    set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
    execute_process(COMMAND ${PKG_CONFIG} --modversion OrlixCallBook OUTPUT_VARIABLE version
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    check("pkg-config --modversion OrlixCallBook gives '${version}'" failed OR NOT version STREQUAL "1.0.0")
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs OrlixCallBook OUTPUT_VARIABLE pc_flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    check("pkg-config --cflags --libs OrlixCallBook failed" failed)
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    execute_process(COMMAND ${CC} ${flags} ${CONSUMER}/consumer.c ${pc_flags} -o ${STAGE}/pc-consumer
                    RESULT_VARIABLE failed ERROR_VARIABLE log)
    check("the pkg-config consumer does not build:\n${log}" failed)
    run_consumer("with pkg-config" ${STAGE}/pc-consumer)
else()
    message(WARNING "pkg-config not found: the pkg-config consumer is left out")
endif()

# -I, -L and -l by hand; the program records the soname, not the development link.
execute_process(COMMAND ${CC} ${flags} ${CONSUMER}/consumer.c -I${prefix}/${CMAKE_INSTALL_INCLUDEDIR}
                        -L${libdir} -lOrlixCallBook -o ${STAGE}/l-consumer
                RESULT_VARIABLE failed ERROR_VARIABLE log)
check("the -lOrlixCallBook consumer does not build:\n${log}" failed)
run_consumer("with -lOrlixCallBook" ${STAGE}/l-consumer)
file(STRINGS ${STAGE}/l-consumer names REGEX "^libOrlixCallBook")
check("the consumer records ${names}, not libOrlixCallBook.so.1" NOT names STREQUAL "libOrlixCallBook.so.1")
file(REMOVE_RECURSE ${STAGE})
