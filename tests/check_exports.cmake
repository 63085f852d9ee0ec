# cmake -DNM=... -DMODULE=... -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(STRIP "${symbols}" symbols)
if(NOT symbols MATCHES "^[0-9a-f]+ T LookupCall$")
    message(FATAL_ERROR "expected LookupCall as the only defined dynamic symbol, got:\n${symbols}")
endif()
