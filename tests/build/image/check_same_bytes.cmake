# Writes the test stations' module twice, in two folders, the second time with the stations
# handed over in the opposite order, and requires the same bytes.
#   cmake -DWRITER=... [-DEMULATOR=...] -DKIND=win32|win64|linux-x86_64 -DNAME=file
#         -DWORK=folder -P check_same_bytes.cmake
foreach(run first second)
    file(REMOVE_RECURSE ${WORK}/${run})
    file(MAKE_DIRECTORY ${WORK}/${run})
    set(reverse "")
    if(run STREQUAL "second")
        set(reverse --reverse)
    endif()
    execute_process(COMMAND ${EMULATOR} ${WRITER} ${KIND} ${WORK}/${run}/${NAME} ${reverse}
                    RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/${run}/${NAME})
        message(FATAL_ERROR "${WRITER} ${KIND} ${reverse}: status ${status}\n${err}")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first/${NAME}
                        ${WORK}/second/${NAME} RESULT_VARIABLE differ)
if(differ)
    message(FATAL_ERROR "two modules of the same stations differ: ${WORK}/first/${NAME} and ${WORK}/second/${NAME}")
endif()
