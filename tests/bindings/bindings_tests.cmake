# The bindings (bindings/, each declared by orlix_binding): their constants checked
# against the header, and each proven by the host programs its TESTS file adds, run
# against the Linux library through one table of cases. (Instrumented builds are left
# out: a program of another language cannot load a library that needs a sanitizer's
# runtime.)
if(CMAKE_CROSSCOMPILING OR ORLIX_SANITIZE)
    return()
endif()

set(bindings ${PROJECT_SOURCE_DIR}/bindings)
set(work ${CMAKE_CURRENT_BINARY_DIR}/bindings)
set(module_dir $<TARGET_FILE_DIR:OrlixCallBook>)
# What every host checks against, written from the C++ contract tests' own sources: the
# expected record, and the lookup cases (tests/support/lookup_cases.hpp) as a table.
set(expected ${work}/expected-record.bin)
set(cases ${work}/lookup-cases.tsv)

add_executable(write_fixtures ${CMAKE_CURRENT_LIST_DIR}/write_fixtures.cpp)
target_include_directories(write_fixtures PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(write_fixtures PRIVATE callbook_headers orlix_warnings)
add_test(NAME bindings.fixtures COMMAND write_fixtures ${expected} ${cases})
set_tests_properties(bindings.fixtures PROPERTIES FIXTURES_SETUP expected_record)

# binding_host_test(NAME COMMAND... [REQUIRES fixture...] [ENVIRONMENT var=value...])
# A host program's run: exit status 0, its closing line "... all checks passed" and
# nothing on standard error.
function(binding_host_test name)
    cmake_parse_arguments(PARSE_ARGV 1 host "" "" "COMMAND;REQUIRES;ENVIRONMENT")
    expect_test(${name} 0 STDOUT "all checks passed\n$" EMPTY_STDERR COMMAND ${host_COMMAND})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "expected_record;${host_REQUIRES}")
    if(host_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${host_ENVIRONMENT}")
    endif()
endfunction()

find_package(Python3 COMPONENTS Interpreter)
orlix_bindings(names)
set(constants "")
foreach(name IN LISTS names)
    orlix_binding_property(${name} CONSTANTS file)
    list(APPEND constants ${file})
endforeach()
if(Python3_FOUND)
    add_test(NAME bindings.constants_match_the_header
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_constants.py
                     ${PROJECT_SOURCE_DIR}/callbook/OrlixCallBook.h ${constants})
else()
    message(WARNING "python3 not found: the bindings' constants are not checked")
endif()

foreach(name IN LISTS names)
    orlix_binding_property(${name} TESTS tests)
    if(tests)
        include(${tests})
    endif()
endforeach()
