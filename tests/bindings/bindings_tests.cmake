# The declarations for Pascal, C# and Python hosts, each proven by a host program in its
# language run against the Linux library, and their constants checked against the header.
# (Instrumented builds are left out: a program of another language cannot load a library
# that needs a sanitizer's runtime.)
if(CMAKE_CROSSCOMPILING OR ORLIX_SANITIZE)
    return()
endif()

set(bindings ${PROJECT_SOURCE_DIR}/bindings)
set(work ${CMAKE_CURRENT_BINARY_DIR}/bindings)
set(expected ${work}/expected-record.bin)
set(module_dir $<TARGET_FILE_DIR:OrlixCallBook>)

add_executable(write_expected_record ${CMAKE_CURRENT_LIST_DIR}/write_expected_record.c)
target_include_directories(write_expected_record PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
add_test(NAME bindings.expected_record COMMAND write_expected_record ${expected})
set_tests_properties(bindings.expected_record PROPERTIES FIXTURES_SETUP expected_record)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    add_test(NAME bindings.constants_match_the_header
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_constants.py
                     ${PROJECT_SOURCE_DIR}/callbook/OrlixCallBook.h ${bindings}/pascal/OrlixCallBook.pas
                     ${bindings}/csharp/OrlixCallBook.cs ${bindings}/python/orlixcallbook/__init__.py
                     ${bindings}/node/index.js)
    add_test(NAME bindings.python_host
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/python/host.py ${bindings}/python
                     ${expected} $<TARGET_FILE:OrlixCallBook>)
    set_tests_properties(bindings.python_host PROPERTIES FIXTURES_REQUIRED expected_record)
    add_test(NAME bindings.python_load_order
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/python/load_order.py
                     ${bindings}/python $<TARGET_FILE:OrlixCallBook>)
else()
    message(WARNING "python3 not found: the Python binding and the constants check are left out")
endif()

# Free Pascal: one host bound at link time (external), one that loads the module at run
# time; each must also end cleanly, which a library that records no needed library at
# all does not let a link-time-bound Free Pascal program do.
find_program(ORLIX_FPC fpc)
if(ORLIX_FPC)
    foreach(pascal_host linked_host loaded_host)
        set(flags "")
        if(pascal_host STREQUAL "loaded_host")
            set(flags -dORLIXCALLBOOK_DYNAMIC)
        endif()
        file(MAKE_DIRECTORY ${work}/${pascal_host})
        add_test(NAME bindings.pascal_${pascal_host}.build
                 COMMAND ${ORLIX_FPC} -vew -Sew ${flags} -Fu${bindings}/pascal -Fl${module_dir}
                         -Fi${CMAKE_CURRENT_LIST_DIR}/pascal -FU${work}/${pascal_host}
                         -o${work}/${pascal_host}/${pascal_host}
                         ${CMAKE_CURRENT_LIST_DIR}/pascal/${pascal_host}.pas)
        set_tests_properties(bindings.pascal_${pascal_host}.build PROPERTIES
                             FIXTURES_SETUP pascal_${pascal_host})
    endforeach()
    add_test(NAME bindings.pascal_linked_host COMMAND ${work}/linked_host/linked_host ${expected})
    set_tests_properties(bindings.pascal_linked_host PROPERTIES
        FIXTURES_REQUIRED "expected_record;pascal_linked_host"
        ENVIRONMENT LD_LIBRARY_PATH=${module_dir})
    add_test(NAME bindings.pascal_loaded_host
             COMMAND ${work}/loaded_host/loaded_host ${expected} $<TARGET_FILE:OrlixCallBook>)
    set_tests_properties(bindings.pascal_loaded_host PROPERTIES
        FIXTURES_REQUIRED "expected_record;pascal_loaded_host")
else()
    message(WARNING "fpc not found: the Pascal binding's hosts are left out (scripts/install-deps installs it)")
endif()

# C# on Mono: the binding and the host compiled together, the module found on the
# library path as a deployed host finds it beside itself or on the system's.
find_program(ORLIX_MCS mcs)
find_program(ORLIX_MONO mono)
if(ORLIX_MCS AND ORLIX_MONO)
    add_test(NAME bindings.csharp_host.build
             COMMAND ${ORLIX_MCS} -nologo -warnaserror -out:${work}/csharp/Host.exe
                     ${bindings}/csharp/OrlixCallBook.cs ${CMAKE_CURRENT_LIST_DIR}/csharp/Host.cs)
    file(MAKE_DIRECTORY ${work}/csharp)
    set_tests_properties(bindings.csharp_host.build PROPERTIES FIXTURES_SETUP csharp_host)
    add_test(NAME bindings.csharp_host COMMAND ${ORLIX_MONO} ${work}/csharp/Host.exe ${expected})
    set_tests_properties(bindings.csharp_host PROPERTIES
        FIXTURES_REQUIRED "expected_record;csharp_host"
        ENVIRONMENT LD_LIBRARY_PATH=${module_dir})

    # The binding as a class library with its Mono config: the host finds the library by
    # its runtime name alone, with no libOrlixCallBook.so link anywhere.
    file(MAKE_DIRECTORY ${work}/csharp-runtime-only/lib)
    add_test(NAME bindings.csharp_runtime_name_only.build
             COMMAND sh -c "\"$1\" -nologo -warnaserror -target:library -out:\"$3/OrlixCallBook.dll\" \"$4\" && \"$1\" -nologo -warnaserror -r:\"$3/OrlixCallBook.dll\" -out:\"$3/Host.exe\" \"$5\" && cp \"$6\" \"$3/\" && cp \"$2\" \"$3/lib/libOrlixCallBook.so.1\""
                     sh ${ORLIX_MCS} $<TARGET_FILE:OrlixCallBook> ${work}/csharp-runtime-only
                     ${bindings}/csharp/OrlixCallBook.cs ${CMAKE_CURRENT_LIST_DIR}/csharp/Host.cs
                     ${bindings}/csharp/OrlixCallBook.dll.config)
    set_tests_properties(bindings.csharp_runtime_name_only.build PROPERTIES
                         FIXTURES_SETUP csharp_runtime_only)
    add_test(NAME bindings.csharp_runtime_name_only
             COMMAND ${ORLIX_MONO} ${work}/csharp-runtime-only/Host.exe ${expected})
    set_tests_properties(bindings.csharp_runtime_name_only PROPERTIES
        FIXTURES_REQUIRED "expected_record;csharp_runtime_only"
        ENVIRONMENT LD_LIBRARY_PATH=${work}/csharp-runtime-only/lib)
else()
    message(WARNING "mcs or mono not found: the C# binding's host is left out (scripts/install-deps installs them)")
endif()
