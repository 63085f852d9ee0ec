# The packages, as their ecosystems install them and as their ecosystems' own linters
# check them. Each run's exit status and output are checked (tests/support/expect_test.cmake).
if(ORLIX_SANITIZE)
    return()
endif()
set(work ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(fixtures ${CMAKE_CURRENT_BINARY_DIR}/bindings)
# npm's cache and logs stay in the build tree.
set(npm_environment npm_config_cache=${work}/npm-cache npm_config_logs_dir=${work}/npm-logs
                    npm_config_update_notifier=false)

# packaging_test(NAME STDOUT regex COMMAND... [REQUIRES fixture...] [ENVIRONMENT ...])
function(packaging_test name)
    cmake_parse_arguments(PARSE_ARGV 1 test "" "STDOUT" "COMMAND;REQUIRES;ENVIRONMENT")
    expect_test(${name} 0 STDOUT "${test_STDOUT}" COMMAND ${test_COMMAND})
    if(test_REQUIRES)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${test_REQUIRES}")
    endif()
    if(test_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${test_ENVIRONMENT}")
    endif()
endfunction()

# npm: the tarball installed into a fresh folder (koffi from the registry), used by a Node
# host of the binding's cases against the Linux library; and publint and
# @arethetypeswrong/cli, at pinned versions installed into the build tree, on the tarball.
find_program(ORLIX_NODE node)
if(TARGET npm-package AND ORLIX_NODE AND NOT WIN32)
    add_test(NAME packaging.npm.pack COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target npm-package)
    set_tests_properties(packaging.npm.pack PROPERTIES FIXTURES_SETUP npm_package
                         RESOURCE_LOCK install_manifest)
    packaging_test(packaging.npm.installed STDOUT "Node host: [0-9]+ cases, all checks passed\n$"
        COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && cd \"$1\" && \"$2\" install --no-audit --no-fund --prefer-offline \"$3\" > npm.log 2>&1 && NODE_PATH=\"$1/node_modules\" \"$4\" \"$5\" \"$6\" \"$7\""
                sh ${work}/npm ${ORLIX_NPM} ${ORLIX_NPM_PACKAGE} ${ORLIX_NODE}
                ${CMAKE_CURRENT_LIST_DIR}/node_host.js ${fixtures}/expected-record.bin
                ${fixtures}/lookup-cases.tsv
        REQUIRES npm_package expected_record ENVIRONMENT ${npm_environment})
    set_tests_properties(packaging.npm.installed PROPERTIES TIMEOUT 300)

    set(linters ${work}/npm-linters)
    add_test(NAME packaging.npm.linters.install
             COMMAND ${ORLIX_NPM} install --prefix ${linters} --no-audit --no-fund --prefer-offline
                     publint@0.3.25 @arethetypeswrong/cli@0.18.5)
    set_tests_properties(packaging.npm.linters.install PROPERTIES FIXTURES_SETUP npm_linters
                         ENVIRONMENT "${npm_environment}" TIMEOUT 300)
    packaging_test(packaging.npm.publint STDOUT "All good!"
        COMMAND ${linters}/node_modules/.bin/publint run --strict --level suggestion ${ORLIX_NPM_PACKAGE}
        REQUIRES npm_package npm_linters ENVIRONMENT ${npm_environment})
    packaging_test(packaging.npm.arethetypeswrong STDOUT "No problems found"
        COMMAND ${linters}/node_modules/.bin/attw
                --profile node16 --format ascii ${ORLIX_NPM_PACKAGE}
        REQUIRES npm_package npm_linters ENVIRONMENT ${npm_environment})
    packaging_test(packaging.npm.contents
        STDOUT "package/LICENSE\n(.*\n)*package/README.md\n(.*\n)*package/index.d.ts\n(.*\n)*package/lib/linux-x64/libOrlixCallBook.so.1\n"
        COMMAND sh -c "tar -tzf \"$1\" | LC_ALL=C sort" sh ${ORLIX_NPM_PACKAGE}
        REQUIRES npm_package)
endif()

# NuGet: packed with no warning; installed from a folder into a fresh one, a C# host
# built against the installed assembly and run on Mono with the package's Linux library.
find_program(ORLIX_MONO mono)
if(TARGET nuget-package AND ORLIX_MONO AND NOT WIN32)
    add_test(NAME packaging.nuget.pack COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target nuget-package)
    set_tests_properties(packaging.nuget.pack PROPERTIES FIXTURES_SETUP nuget_package
                         RESOURCE_LOCK install_manifest)
    set(installed ${work}/nuget/packages/OrlixCallBook.${PROJECT_VERSION})
    packaging_test(packaging.nuget.installed STDOUT "C# host: all checks passed\n$"
        COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && cd \"$1\" && HOME=\"$1\" \"$2\" install OrlixCallBook -Source \"$3\" -OutputDirectory packages -NonInteractive > nuget.log && \"$4\" -nologo -warnaserror -r:\"$6/lib/net45/OrlixCallBook.Net.dll\" -out:Host.exe \"$7\" && cp \"$6/lib/net45/\"* . && LD_LIBRARY_PATH=\"$6/runtimes/linux-x64/native\" \"$5\" Host.exe \"$8\" \"$9\""
                sh ${work}/nuget ${ORLIX_NUGET} ${ORLIX_NUGET_DIST} ${ORLIX_MCS} ${ORLIX_MONO}
                ${installed} ${PROJECT_SOURCE_DIR}/tests/bindings/csharp/Host.cs
                ${fixtures}/expected-record.bin ${fixtures}/lookup-cases.tsv
        REQUIRES nuget_package expected_record)

    # A .NET Framework project built by xbuild that takes the package from a local feed
    # (packages.config, as such projects do): the native module reaches its output
    # folder through the package's build/ targets, with no file copied by hand and
    # nothing on the library path.
    find_program(ORLIX_XBUILD xbuild)
    find_path(ORLIX_MONO_FRAMEWORK mscorlib.dll PATHS /usr/lib/mono/4.5 NO_DEFAULT_PATH)
    if(ORLIX_XBUILD AND ORLIX_MONO_FRAMEWORK)
        packaging_test(packaging.nuget.framework_project STDOUT "C# host: all checks passed\n$"
            COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && cp \"$2/Host.csproj\" \"$2/packages.config\" \"$1/\" && cd \"$1\" && HOME=\"$1\" \"$3\" restore packages.config -Source \"$4\" -PackagesDirectory packages -NonInteractive > nuget.log && \"$5\" /nologo /v:quiet /p:HostSource=\"$6\" /p:MonoFramework=\"$7\" Host.csproj > xbuild.log && env -u LD_LIBRARY_PATH \"$8\" bin/Host.exe \"$9\" \"\${10}\""
                    sh ${work}/nuget-project ${CMAKE_CURRENT_LIST_DIR}/nuget_host ${ORLIX_NUGET}
                    ${ORLIX_NUGET_DIST} ${ORLIX_XBUILD} ${PROJECT_SOURCE_DIR}/tests/bindings/csharp/Host.cs
                    ${ORLIX_MONO_FRAMEWORK} ${ORLIX_MONO}
                    ${fixtures}/expected-record.bin ${fixtures}/lookup-cases.tsv
            REQUIRES nuget_package expected_record)
    else()
        message(WARNING "xbuild not found: the NuGet package is not tried from a project (scripts/install-deps installs it)")
    endif()
endif()

if(NOT TARGET python-wheel)
    return()
endif()

add_test(NAME packaging.python_wheel.build
         COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target python-wheel)
set_tests_properties(packaging.python_wheel.build PROPERTIES FIXTURES_SETUP python_wheel
                     RESOURCE_LOCK install_manifest)
find_program(ORLIX_TWINE twine)
if(ORLIX_TWINE)
    packaging_test(packaging.python_wheel.twine STDOUT "PASSED"
        COMMAND sh -c "exec \"$1\" check --strict $2" sh ${ORLIX_TWINE} ${ORLIX_WHEEL_PATTERN}
        REQUIRES python_wheel)
else()
    message(WARNING "twine not found: the wheel is not checked (scripts/install-deps installs it)")
endif()
if(WIN32)
    # Tagged for its platform, carrying the DLL of the right machine.
    add_test(NAME packaging.python_wheel.windows_contents
             COMMAND ${ORLIX_DEBIAN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_windows_wheel.py
                     ${ORLIX_WHEEL} ${wheel_platform})
    set_tests_properties(packaging.python_wheel.windows_contents PROPERTIES
                         FIXTURES_REQUIRED python_wheel)
else()
    # Tagged manylinux for the glibc the library needs, laid out as a package with
    # native code, with its licence and metadata.
    packaging_test(packaging.python_wheel.linux_contents STDOUT "manylinux_2_[0-9]+_x86_64: "
        COMMAND sh -c "exec \"$1\" \"$2\" \"$3\" $4" sh ${ORLIX_DEBIAN_PYTHON}
                ${CMAKE_CURRENT_LIST_DIR}/check_linux_wheel.py ${CMAKE_READELF} ${ORLIX_WHEEL_PATTERN}
        REQUIRES python_wheel)
    # Installed into a fresh venv from the file alone, used from another folder with
    # nothing on the library path.
    packaging_test(packaging.python_wheel.installed STDOUT "the wheel's module answers from "
        COMMAND sh -c "rm -rf \"$1\" && \"$2\" -m venv \"$1/venv\" && \"$1/venv/bin/pip\" install --quiet --no-index --disable-pip-version-check $3 && mkdir -p \"$1/elsewhere\" && cd \"$1/elsewhere\" && LD_LIBRARY_PATH= ORLIXCALLBOOK_LIBRARY= \"$1/venv/bin/python\" \"$4\" \"$5\""
                sh ${work}/wheel ${ORLIX_DEBIAN_PYTHON} ${ORLIX_WHEEL_PATTERN}
                ${CMAKE_CURRENT_LIST_DIR}/wheel_host.py ${fixtures}/expected-record.bin
        REQUIRES python_wheel expected_record)
endif()
