# The README's examples are the files in examples/: each is built and run here as a host
# author would, and must exit 0 having printed the record of QZ7KVM field by field. (The C
# example linked at build time, minimal-host, is run with the host programs.)
set(examples ${PROJECT_SOURCE_DIR}/examples)
set(work ${CMAKE_CURRENT_BINARY_DIR}/examples)
# The record as every example prints it, the whole of standard output.
set(fields "^${ORLIX_RECORD_LINES}")
# npm's cache and logs stay in the build tree.
set(npm_environment npm_config_cache=${work}/npm-cache npm_config_logs_dir=${work}/npm-logs
                    npm_config_update_notifier=false)

# example_case(NAME COMMAND... [ENVIRONMENT var=value...] [FIXTURE name])
# A run of an example: exit status 0, the record on standard output, nothing on standard
# error (tests/support/expect_test.cmake).
function(example_case name)
    cmake_parse_arguments(PARSE_ARGV 1 case "" "FIXTURE" "COMMAND;ENVIRONMENT")
    expect_test(example.${name} 0 STDOUT "${fields}" EMPTY_STDERR WORKDIR ${work}
                COMMAND ${case_COMMAND})
    if(case_ENVIRONMENT)
        set_tests_properties(example.${name} PROPERTIES ENVIRONMENT "${case_ENVIRONMENT}")
    endif()
    if(case_FIXTURE)
        set_tests_properties(example.${name} PROPERTIES FIXTURES_REQUIRED ${case_FIXTURE})
    endif()
endfunction()
file(MAKE_DIRECTORY ${work})

add_executable(example-c-loaded ${examples}/c/loaded.c)
target_link_libraries(example-c-loaded PRIVATE callbook_headers ${CMAKE_DL_LIBS} orlix_warnings)
add_dependencies(example-c-loaded OrlixCallBook)
example_case(c_loaded COMMAND example-c-loaded $<TARGET_FILE:OrlixCallBook>)
# A module that cannot be loaded: status 69 and the system's reason on standard error.
expect_test(example.c_loaded_reports_why 69 STDOUT "^$"
            STDERR "^cannot load ${work}/no-such-module: .+"
            COMMAND example-c-loaded ${work}/no-such-module)

add_executable(example-cpp ${examples}/cpp/lookup.cpp)
target_link_libraries(example-cpp PRIVATE OrlixCallBook orlix_warnings)
example_case(cpp COMMAND example-cpp)

# The README's install into a private prefix, word for word, from a folder laid out like
# the source tree with this build as build/lookup.
if(NOT CMAKE_CROSSCOMPILING AND NOT ORLIX_SANITIZE)
    expect_test(example.install_private_prefix 0 STDOUT "(^|\n)${ORLIX_RECORD_LINES}"
        COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1/build\" \"$1/home\" && ln -s \"$2\" \"$1/build/lookup\" && ln -s \"$3/examples\" \"$1/examples\" && cd \"$1\" && HOME=\"$1/home\" LD_LIBRARY_PATH= sh -e \"$3/examples/install/private-prefix.sh\""
                sh ${work}/install ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    set_tests_properties(example.install_private_prefix PROPERTIES RESOURCE_LOCK install_manifest)
endif()

# The other languages run natively, against the Linux library.
if(CMAKE_CROSSCOMPILING OR ORLIX_SANITIZE)
    return()
endif()
set(bindings ${PROJECT_SOURCE_DIR}/bindings)
set(module_dir $<TARGET_FILE_DIR:OrlixCallBook>)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    example_case(python COMMAND ${Python3_EXECUTABLE} ${examples}/python/lookup.py
                 ENVIRONMENT PYTHONPATH=${bindings}/python
                             ORLIXCALLBOOK_LIBRARY=$<TARGET_FILE:OrlixCallBook>)
endif()

find_program(ORLIX_FPC fpc)
if(ORLIX_FPC)
    file(MAKE_DIRECTORY ${work}/pascal)
    add_test(NAME example.pascal.build
             COMMAND ${ORLIX_FPC} -vew -Sew -Fu${bindings}/pascal -Fl${module_dir} -FU${work}/pascal
                     -o${work}/pascal/lookup ${examples}/pascal/lookup.pas)
    set_tests_properties(example.pascal.build PROPERTIES FIXTURES_SETUP example_pascal)
    example_case(pascal COMMAND ${work}/pascal/lookup FIXTURE example_pascal
                 ENVIRONMENT LD_LIBRARY_PATH=${module_dir})
endif()

find_program(ORLIX_MCS mcs)
find_program(ORLIX_MONO mono)
if(ORLIX_MCS AND ORLIX_MONO)
    file(MAKE_DIRECTORY ${work}/csharp)
    add_test(NAME example.csharp.build
             COMMAND ${ORLIX_MCS} -nologo -warnaserror -out:${work}/csharp/Lookup.exe
                     ${examples}/csharp/Lookup.cs ${bindings}/csharp/OrlixCallBook.cs)
    set_tests_properties(example.csharp.build PROPERTIES FIXTURES_SETUP example_csharp)
    example_case(csharp COMMAND ${ORLIX_MONO} ${work}/csharp/Lookup.exe FIXTURE example_csharp
                 ENVIRONMENT LD_LIBRARY_PATH=${module_dir})
endif()

# Node.js: the package's own API, with the orlixcallbook package this build packs; and
# koffi alone, from the npm registry. Both installed into the build tree.
find_program(ORLIX_NODE node)
find_program(ORLIX_NPM npm)
if(ORLIX_NODE AND ORLIX_NPM)
    file(MAKE_DIRECTORY ${work}/node ${work}/koffi)
    if(TARGET npm-package)
        add_test(NAME example.node.install
                 COMMAND ${ORLIX_NPM} install --prefix ${work}/node --no-audit --no-fund
                         --prefer-offline ${ORLIX_NPM_PACKAGE})
        set_tests_properties(example.node.install PROPERTIES ENVIRONMENT "${npm_environment}"
                             FIXTURES_SETUP example_node FIXTURES_REQUIRED npm_package TIMEOUT 300)
        example_case(node COMMAND ${ORLIX_NODE} ${examples}/node/lookup.js FIXTURE example_node
                     ENVIRONMENT NODE_PATH=${work}/node/node_modules)
    endif()
    add_test(NAME example.koffi.install
             COMMAND ${ORLIX_NPM} install --prefix ${work}/koffi --no-audit --no-fund
                     --prefer-offline koffi)
    set_tests_properties(example.koffi.install PROPERTIES ENVIRONMENT "${npm_environment}"
                         FIXTURES_SETUP example_koffi TIMEOUT 300)
    example_case(koffi COMMAND ${ORLIX_NODE} ${examples}/node/koffi.js $<TARGET_FILE:OrlixCallBook>
                 FIXTURE example_koffi ENVIRONMENT NODE_PATH=${work}/koffi/node_modules)
else()
    message(WARNING "node or npm not found: the Node.js examples are left out (scripts/install-deps installs them)")
endif()
