# callbook-build: the tables' rules against the readers (table_test.cpp), then the
# program end to end: each bad table ends the run with 65 and FILE:LINE, leaving MODULE
# as it was and nothing beside it; usage errors; --help and --version. The tests that
# build a module and load it are in module_tests.cmake.
add_executable(build_table_tests ${CMAKE_CURRENT_LIST_DIR}/table_test.cpp)
target_include_directories(build_table_tests PRIVATE ${PROJECT_SOURCE_DIR}/host/lookup)
target_link_libraries(build_table_tests PRIVATE callbook_build GTest::gtest_main orlix_warnings)
gtest_discover_tests(build_table_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

# build_case(NAME STATUS [SETUP src>name...] [FILES name... | NO_FILES] [SAME name>file...]
#            [STDOUT regex] [STDERR regex] ARGS args...)
function(build_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "NO_FILES" "STDOUT;STDERR" "SETUP;FILES;SAME;ARGS")
    set(defines -DSTATUS=${status} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/build/${name})
    if(case_NO_FILES)
        list(APPEND defines -DFILES=)
    endif()
    foreach(key STDOUT STDERR)
        if(DEFINED case_${key})
            list(APPEND defines "-D${key}=${case_${key}}")
        endif()
    endforeach()
    foreach(key SETUP FILES SAME)
        if(DEFINED case_${key})
            string(REPLACE ";" "\\;" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    add_test(NAME build.${name}
             COMMAND ${CMAKE_COMMAND} "-DBUILDER=$<TARGET_FILE:callbook-build>"
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                     -P ${CMAKE_CURRENT_LIST_DIR}/run_build.cmake -- ${case_ARGS})
endfunction()

set(build_bad ${CMAKE_CURRENT_LIST_DIR}/bad)
set(build_tables ${CMAKE_CURRENT_LIST_DIR}/tables)
# What stands at MODULE before a run that must leave it so.
set(old_module ${CMAKE_CURRENT_LIST_FILE})

# Each bad table: 65, "FILE:LINE: what is wrong", the old module untouched, nothing new.
foreach(case
        "nul_byte.csv|3|the City field holds the byte NUL, which no field of a record can hold"
        "separator_byte.csv|3|the Remarks field holds the byte 0x01, which no field of a record can hold"
        "empty_callsign.csv|3|the callsign is empty"
        "no_callsign_column.csv|1|the header names no Callsign column"
        "unclosed_quote.csv|2|the quote that opens this field is never closed"
        "too_many_fields.csv|3|this row has 3 fields, more than the header's 2 columns"
        "unknown_columns.csv|1|unknown columns: 'Phone', 'Club member since'$<SEMICOLON> the columns name fields of a record: Callsign, Given name, Family name, Initial, Date, Street, City, Postal code, Latitude, Longitude, Grid locator, Postal address, E-mail, Web page, Remarks \\(--ignore-unknown leaves other columns out\\)"
        "length_past_end.adi|3|the data of NAME \\(40 bytes\\) runs past the end of the file"
        "no_call.adi|3|this contact has no CALL"
        "bad_location.adi|3|LAT '51.275' is not a location of the form N051 16.500 \\(N or S, degrees, minutes\\)")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 table)
    list(GET case 1 line)
    list(GET case 2 says)
    string(REGEX REPLACE "\\.[a-z]+$" "" name "${table}")
    foreach(module club.dll club.so)
        build_case(bad_${name}.${module} 65 SETUP ${build_bad}/${table}>${table} ${old_module}>${module}
                   FILES ${table} ${module} SAME ${module}>${old_module}
                   STDERR "^callbook-build: ${table}:${line}: ${says}\n$"
                   ARGS ${table} --output ${module})
    endforeach()
endforeach()
# With no module there before, none is left after.
build_case(bad_table_leaves_no_module 65 SETUP ${build_bad}/unclosed_quote.csv>table.csv
           FILES table.csv STDERR "^callbook-build: table.csv:2: the quote that opens"
           ARGS table.csv --output {WORK}/club.dll)

# A table that cannot be opened, a module that cannot be created.
build_case(table_missing 66 NO_FILES STDERR "^callbook-build: cannot open [^\n]*missing.csv: [^\n]+\n$"
           ARGS missing.csv --output club.dll)
build_case(output_folder_missing 73 SETUP ${build_bad}/unclosed_quote.csv>table.csv FILES table.csv
           STDERR "^callbook-build: [^\n]*no-such-folder[^\n]*\n$"
           ARGS table.csv --output {WORK}/no-such-folder/club.dll)
build_case(xml_log 65 SETUP ${build_bad}/no_call.adi>log.adx FILES log.adx
           STDERR "^callbook-build: log.adx: an XML log \\(.adx\\) is not read$<SEMICOLON> save it as ADIF \\(.adi\\)\n$"
           ARGS log.adx --output club.dll)

# Usage errors: 64, a message and the hint, nothing written.
set(hint "\nTry 'callbook-build --help' for more information.\n$")
foreach(case
        "target_not_told|the target cannot be told from the name club.module \\(.dll is win32, .so linux-x86_64\\): give --target|t.csv;--output;club.module"
        "target_unknown|--target takes win32, win64 or linux-x86_64, not 'win16'|t.csv;--output;club.dll;--target;win16"
        "no_output|no --output MODULE given|t.csv"
        "empty_output|--output needs a file, not an empty name|t.csv;--output="
        "no_table|no TABLE given|--output;club.dll"
        "two_tables|one TABLE at a time$<SEMICOLON> u.csv is one too many|t.csv;u.csv;--output;club.dll"
        "unknown_option|unknown option --quiet|t.csv;--output;club.dll;--quiet")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 says)
    list(SUBLIST case 2 -1 args)
    build_case(usage_${name} 64 NO_FILES STDERR "^callbook-build: ${says}${hint}" ARGS ${args})
endforeach()

build_case(help 0 STDOUT "^usage: callbook-build \\[options\\] TABLE --output MODULE\n.*--ignore-unknown.*exit status:\n"
           ARGS --help)
build_case(version 0 STDOUT "^callbook-build ${PROJECT_VERSION}\n$" ARGS --version)

include(${CMAKE_CURRENT_LIST_DIR}/module_tests.cmake)
