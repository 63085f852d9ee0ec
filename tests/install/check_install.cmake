# Installs the build into a fresh prefix, checks that each expected file is there and
# runs the installed host from there (when there is one).
#   cmake -DBUILD=... -DSTAGE=... -DEXPECTED=a;b;c [-DHOST=bin/...] [-DCHECKER=bin/...]
#         [-DEMULATOR=...] [-DCRLF=ON]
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
# The commands of the ZIP's README.txt ("Try it"), each run as written from the folder
# it is in.
if(EXISTS ${STAGE}/README.txt)
    file(STRINGS ${STAGE}/README.txt commands REGEX "^  bin\\\\")
    if(NOT commands)
        message(FATAL_ERROR "README.txt gives no command to try")
    endif()
    foreach(command IN LISTS commands)
        string(STRIP "${command}" command)
        separate_arguments(words WINDOWS_COMMAND "${command}")
        execute_process(COMMAND ${EMULATOR} ${words} WORKING_DIRECTORY ${STAGE}
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT status EQUAL 0 OR NOT out MATCHES "KO31WG")
            message(FATAL_ERROR "README.txt's '${command}': status ${status}\n${out}\n${err}")
        endif()
    endforeach()
endif()

# On Windows every text file installed ends its lines in CR LF.
if(CRLF)
    file(GLOB_RECURSE texts ${STAGE}/*.txt ${STAGE}/*.h ${STAGE}/*.c ${STAGE}/*.def
         ${STAGE}/*.pc ${STAGE}/*.cmake ${STAGE}/*.pas ${STAGE}/*.cs ${STAGE}/*.config
         ${STAGE}/*.py ${STAGE}/*.toml ${STAGE}/*.md ${STAGE}/*.js ${STAGE}/*.ts ${STAGE}/*.json
         ${STAGE}/LICENSE)
    if(NOT texts)
        message(FATAL_ERROR "no text file installed under ${STAGE}")
    endif()
    # Read as bytes (file(READ) as text drops each CR), one pair of hex digits a byte.
    foreach(text IN LISTS texts)
        file(READ ${text} content HEX)
        string(REGEX MATCHALL ".." bytes "${content}")
        list(JOIN bytes " " bytes)
        string(REPLACE "0d 0a" "" bare "${bytes}")
        string(FIND "${bare}" "0a" at)
        if(at GREATER_EQUAL 0)
            message(FATAL_ERROR "${text} has a line that does not end in CR LF")
        endif()
    endforeach()
endif()
file(REMOVE_RECURSE ${STAGE})
