# Installs the build into a fresh prefix, checks that each expected file is there and
# runs the installed host from there (when there is one).
#   cmake -DBUILD=... -DSTAGE=... -DEXPECTED=a;b;c [-DHOST=bin/...] [-DCHECKER=bin/...]
#         [-DEMULATOR=...]
#         -P check_install.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file IN LISTS EXPECTED)
    if(NOT EXISTS ${STAGE}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
if(EXISTS ${STAGE}/README.md AND EXISTS ${STAGE}/share)
    message(FATAL_ERROR "README.md installed both at the root and under share/")
endif()

if(HOST)
    # From another folder, so that nothing is found by accident in the current one.
    execute_process(COMMAND ${EMULATOR} ${STAGE}/${HOST} QZ7KVM WORKING_DIRECTORY ${STAGE}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "0x0F  Grid locator    KO31WG")
        message(FATAL_ERROR "installed ${HOST} QZ7KVM: status ${status}\n${out}\n${err}")
    endif()
    execute_process(COMMAND ${EMULATOR} ${STAGE}/${HOST} --version
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^callbook-lookup [0-9]+\\.[0-9]+\\.[0-9]+\r?\n$")
        message(FATAL_ERROR "installed ${HOST} --version: status ${status}\n${out}\n${err}")
    endif()
endif()
if(CHECKER)
    execute_process(COMMAND ${EMULATOR} ${STAGE}/${CHECKER} --check exports --check found
                    WORKING_DIRECTORY ${STAGE}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "2 checks: 2 passed, 0 failed")
        message(FATAL_ERROR "installed ${CHECKER}: status ${status}\n${out}\n${err}")
    endif()
endif()
file(REMOVE_RECURSE ${STAGE})
