# C# on Mono: the binding and the host compiled together, the module found on the
# library path as a deployed host finds it beside itself or on the system's.
find_program(ORLIX_MCS mcs)
find_program(ORLIX_MONO mono)
if(NOT ORLIX_MCS OR NOT ORLIX_MONO)
    message(WARNING "mcs or mono not found: the C# binding's host is left out (scripts/install-deps installs them)")
    return()
endif()
file(MAKE_DIRECTORY ${work}/csharp)
add_test(NAME bindings.csharp_host.build
         COMMAND ${ORLIX_MCS} -nologo -warnaserror -out:${work}/csharp/Host.exe
                 ${bindings}/csharp/OrlixCallBook.cs ${CMAKE_CURRENT_LIST_DIR}/Host.cs)
set_tests_properties(bindings.csharp_host.build PROPERTIES FIXTURES_SETUP csharp_host)
binding_host_test(bindings.csharp_host COMMAND ${ORLIX_MONO} ${work}/csharp/Host.exe ${expected} ${cases}
                  REQUIRES csharp_host ENVIRONMENT LD_LIBRARY_PATH=${module_dir})

# The binding as a class library with its Mono config, under the assembly name the
# config file is named for: the host finds the library by its runtime name alone, with no
# libOrlixCallBook.so link anywhere.
file(MAKE_DIRECTORY ${work}/csharp-runtime-only/lib)
add_test(NAME bindings.csharp_runtime_name_only.build
         COMMAND sh -c "\"$1\" -nologo -warnaserror -target:library -out:\"$3/OrlixCallBook.Net.dll\" \"$4\" && \"$1\" -nologo -warnaserror -r:\"$3/OrlixCallBook.Net.dll\" -out:\"$3/Host.exe\" \"$5\" && cp \"$6\" \"$3/\" && cp \"$2\" \"$3/lib/libOrlixCallBook.so.1\""
                 sh ${ORLIX_MCS} $<TARGET_FILE:OrlixCallBook> ${work}/csharp-runtime-only
                 ${bindings}/csharp/OrlixCallBook.cs ${CMAKE_CURRENT_LIST_DIR}/Host.cs
                 ${bindings}/csharp/OrlixCallBook.Net.dll.config)
set_tests_properties(bindings.csharp_runtime_name_only.build PROPERTIES
                     FIXTURES_SETUP csharp_runtime_only)
binding_host_test(bindings.csharp_runtime_name_only
    COMMAND ${ORLIX_MONO} ${work}/csharp-runtime-only/Host.exe ${expected} ${cases}
    REQUIRES csharp_runtime_only ENVIRONMENT LD_LIBRARY_PATH=${work}/csharp-runtime-only/lib)
