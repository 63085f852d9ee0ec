# The manual page lists the station fields as the program's table has them: the list
# station_fields_doc --man prints stands in the page as it is.
#   cmake -DDOC=... -DPAGE=... -P check_station_fields.cmake
execute_process(COMMAND ${DOC} --man RESULT_VARIABLE status OUTPUT_VARIABLE list)
file(READ ${PAGE} page)
if(NOT status EQUAL 0 OR list STREQUAL "")
    message(FATAL_ERROR "${DOC} --man: status ${status}")
endif()
string(FIND "${page}" "${list}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} does not list the station fields as the program has them; "
                        "its list should be:\n${list}")
endif()
