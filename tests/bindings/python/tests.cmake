# The Python binding: a host of the raw call and lookup(), and the order load() looks in.
if(NOT Python3_FOUND)
    message(WARNING "python3 not found: the Python binding's hosts are left out")
    return()
endif()
binding_host_test(bindings.python_host
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/host.py ${bindings}/python
            ${expected} ${cases} $<TARGET_FILE:OrlixCallBook>)
add_test(NAME bindings.python_load_order
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/load_order.py
                 ${bindings}/python $<TARGET_FILE:OrlixCallBook>)
