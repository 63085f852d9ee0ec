# The packages, as their ecosystems install them.
if(ORLIX_SANITIZE)
    return()
endif()
set(work ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# npm: the tarball installed into a fresh folder (koffi from the registry), used by a Node
# host of the binding's cases against the Linux library.
find_program(ORLIX_NODE node)
if(TARGET npm-package AND ORLIX_NODE AND NOT WIN32)
    add_test(NAME packaging.npm.pack COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target npm-package)
    set_tests_properties(packaging.npm.pack PROPERTIES FIXTURES_SETUP npm_package
                         RESOURCE_LOCK install_manifest)
    add_test(NAME packaging.npm.installed
             COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && cd \"$1\" && \"$2\" install --no-audit --no-fund --prefer-offline \"$3\" > npm.log 2>&1 && NODE_PATH=\"$1/node_modules\" \"$4\" \"$5\" \"$6\""
                     sh ${work}/npm ${ORLIX_NPM} ${ORLIX_NPM_PACKAGE} ${ORLIX_NODE}
                     ${CMAKE_CURRENT_LIST_DIR}/node_host.js ${CMAKE_CURRENT_BINARY_DIR}/bindings/expected-record.bin)
    set_tests_properties(packaging.npm.installed PROPERTIES
                         FIXTURES_REQUIRED "npm_package;expected_record" TIMEOUT 300
                         PASS_REGULAR_EXPRESSION "Node host: all checks passed")
endif()

# NuGet: installed from a folder into a fresh one, a C# host built against the installed
# assembly and run on Mono with the package's Linux library.
find_program(ORLIX_MONO mono)
if(TARGET nuget-package AND ORLIX_MONO AND NOT WIN32)
    add_test(NAME packaging.nuget.pack COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target nuget-package)
    set_tests_properties(packaging.nuget.pack PROPERTIES FIXTURES_SETUP nuget_package
                         RESOURCE_LOCK install_manifest)
    set(installed ${work}/nuget/packages/OrlixCallBook.${PROJECT_VERSION})
    add_test(NAME packaging.nuget.installed
             COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && cd \"$1\" && HOME=\"$1\" \"$2\" install OrlixCallBook -Source \"$3\" -OutputDirectory packages -NonInteractive > nuget.log && \"$4\" -nologo -warnaserror -r:\"$6/lib/net45/OrlixCallBook.Net.dll\" -out:Host.exe \"$7\" && cp \"$6/lib/net45/\"* . && LD_LIBRARY_PATH=\"$6/runtimes/linux-x64/native\" \"$5\" Host.exe \"$8\""
                     sh ${work}/nuget ${ORLIX_NUGET} ${ORLIX_NUGET_DIST} ${ORLIX_MCS} ${ORLIX_MONO}
                     ${installed} ${PROJECT_SOURCE_DIR}/tests/bindings/csharp/Host.cs
                     ${CMAKE_CURRENT_BINARY_DIR}/bindings/expected-record.bin)
    set_tests_properties(packaging.nuget.installed PROPERTIES
                         FIXTURES_REQUIRED "nuget_package;expected_record"
                         PASS_REGULAR_EXPRESSION "C# host: all checks passed")
endif()

if(NOT TARGET python-wheel)
    return()
endif()

add_test(NAME packaging.python_wheel.build
         COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target python-wheel)
set_tests_properties(packaging.python_wheel.build PROPERTIES FIXTURES_SETUP python_wheel
                     RESOURCE_LOCK install_manifest)
if(WIN32)
    # Tagged for its platform, carrying the DLL of the right machine.
    add_test(NAME packaging.python_wheel.windows_contents
             COMMAND ${ORLIX_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_windows_wheel.py
                     ${ORLIX_WHEEL} ${wheel_platform})
    set_tests_properties(packaging.python_wheel.windows_contents PROPERTIES
                         FIXTURES_REQUIRED python_wheel)
else()
    # Installed into a fresh venv from the file alone, used from another folder with
    # nothing on the library path.
    add_test(NAME packaging.python_wheel.installed
             COMMAND sh -c "rm -rf \"$1\" && \"$2\" -m venv \"$1/venv\" && \"$1/venv/bin/pip\" install --quiet --no-index --disable-pip-version-check \"$3\" && mkdir -p \"$1/elsewhere\" && cd \"$1/elsewhere\" && LD_LIBRARY_PATH= ORLIXCALLBOOK_LIBRARY= \"$1/venv/bin/python\" \"$4\" \"$5\""
                     sh ${work}/wheel ${ORLIX_DEBIAN_PYTHON} ${ORLIX_WHEEL}
                     ${CMAKE_CURRENT_LIST_DIR}/wheel_host.py ${CMAKE_CURRENT_BINARY_DIR}/bindings/expected-record.bin)
    set_tests_properties(packaging.python_wheel.installed PROPERTIES
                         FIXTURES_REQUIRED "python_wheel;expected_record"
                         PASS_REGULAR_EXPRESSION "the wheel's module answers from")
endif()
