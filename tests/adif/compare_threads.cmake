# Fills LOG with HOST on one processor and on every processor it may use, and requires the
# same exit status, the same bytes out and the same summary: a log split over threads is
# filled as one thread fills it, and each distinct callsign is asked once either way.
#   cmake -DHOST=... -DMODULE=... -DTASKSET=... -DLOG=... -DWORK=... -DASKED=N -P compare_threads.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TASKSET} -c 0 ${HOST} --module ${MODULE} --adif ${LOG}
                OUTPUT_FILE ${WORK}/one.adi ERROR_VARIABLE one_error RESULT_VARIABLE one_status)
execute_process(COMMAND ${HOST} --module ${MODULE} --adif ${LOG}
                OUTPUT_FILE ${WORK}/many.adi ERROR_VARIABLE many_error RESULT_VARIABLE many_status)
if(NOT one_status EQUAL 0 OR NOT many_status EQUAL 0)
    message(FATAL_ERROR "exit statuses ${one_status} and ${many_status}:\n${one_error}\n${many_error}")
endif()
if(NOT one_error STREQUAL many_error)
    file(WRITE ${WORK}/one.err "${one_error}")
    file(WRITE ${WORK}/many.err "${many_error}")
    string(SUBSTRING "${one_error}" 0 4000 one_shown)
    string(SUBSTRING "${many_error}" 0 4000 many_shown)
    message(FATAL_ERROR "one processor said (${WORK}/one.err)\n${one_shown}\n"
                        "and every one (${WORK}/many.err)\n${many_shown}")
endif()
if(NOT one_error MATCHES ", ${ASKED} callsigns asked, ${ASKED} found, ")
    message(FATAL_ERROR "not ${ASKED} callsigns asked once each:\n${one_error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/one.adi ${WORK}/many.adi
                RESULT_VARIABLE different)
if(different)
    message(FATAL_ERROR "the log filled on one processor and on many differ: ${WORK}")
endif()
file(SIZE ${WORK}/one.adi filled)
file(SIZE ${LOG} read)
if(NOT filled GREATER read)
    message(FATAL_ERROR "nothing was filled: ${filled} bytes out of ${read}")
endif()
