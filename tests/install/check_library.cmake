# The Linux library as the dynamic loader and linkers see it.
#   cmake -DREADELF=... -DMODULE=... [-DSANITIZED=...] -P check_library.cmake
execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${READELF} failed on ${MODULE}")
endif()
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libOrlixCallBook\\.so\\.1\\]")
    message(FATAL_ERROR "the soname is not libOrlixCallBook.so.1:\n${dynamic}")
endif()
# A library that records no needed library at all is torn down out of order at exit
# when a program binds it at link time; the C library is always recorded.
if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libc\\.so\\.6\\]")
    message(FATAL_ERROR "libc.so.6 is not recorded as needed:\n${dynamic}")
endif()
if(NOT SANITIZED AND dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[lib(stdc\\+\\+|gcc_s|m)\\.")
    message(FATAL_ERROR "the library depends on a runtime it does not use:\n${dynamic}")
endif()
