# Modules built by callbook-build, used as hosts use them. These need the module writer
# (host/build/module_image.cpp). The module for this build's own platform is checked by
# callbook-check, looked up by callbook-lookup and bound by the C host (under Wine for the
# Windows builds); the module of every target has its headers read back by the project's
# own module file reader; the same stations always give the same bytes.

# The module this build's programs can load: its name and the options that make it.
set(own_module "")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(own_module club.dll)
    set(own_args --target win64)
elseif(WIN32)
    set(own_module club.dll)
    set(own_args "")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(own_module club.so)
    set(own_args "")
endif()

add_executable(module-headers ${CMAKE_CURRENT_LIST_DIR}/module_headers.cpp)
target_link_libraries(module-headers PRIVATE callbook_host_common orlix_warnings)

# module_case(NAME TABLE table MODULE name [BUILD_ARGS args...] [BUILD_STDERR regex]
#             [OLD file] [CHECK callsign] [LOOKUP args... [EXPECTED file | MATCH regex]]
#             [HOST callsign EXPECTED file] [HEADERS regex] [SAME_FROM tables...]
#             [ROUND_TRIP log])
function(module_case name)
    cmake_parse_arguments(PARSE_ARGV 1 case ""
                          "TABLE;MODULE;BUILD_STDERR;OLD;CHECK;HOST;EXPECTED;MATCH;HEADERS;ROUND_TRIP"
                          "BUILD_ARGS;LOOKUP;SAME_FROM")
    set(defines -DWORK=${CMAKE_CURRENT_BINARY_DIR}/build/module/${name} -DTABLE=${case_TABLE}
                -DMODULE=${case_MODULE})
    foreach(key BUILD_STDERR OLD ROUND_TRIP)
        if(DEFINED case_${key})
            list(APPEND defines "-D${key}=${case_${key}}")
        endif()
    endforeach()
    foreach(key BUILD_ARGS SAME_FROM)
        if(DEFINED case_${key})
            string(REPLACE ";" "\\;" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    if(DEFINED case_CHECK)
        list(APPEND defines "-DCHECKER=$<TARGET_FILE:callbook-check>" -DCALL=${case_CHECK})
    endif()
    if(DEFINED case_LOOKUP OR DEFINED case_ROUND_TRIP)
        list(APPEND defines "-DLOOKUP=$<TARGET_FILE:callbook-lookup>")
    endif()
    if(DEFINED case_LOOKUP)
        string(REPLACE ";" "\\;" value "${case_LOOKUP}")
        list(APPEND defines "-DLOOKUP_ARGS=${value}")
        if(DEFINED case_EXPECTED AND NOT DEFINED case_HOST)
            list(APPEND defines -DLOOKUP_EXPECTED=${case_EXPECTED})
        endif()
        if(DEFINED case_MATCH)
            list(APPEND defines "-DLOOKUP_MATCH=${case_MATCH}")
        endif()
    endif()
    if(DEFINED case_HOST)
        list(APPEND defines "-DHOST=$<TARGET_FILE:example-c-loaded>" -DCALL=${case_HOST}
                            -DHOST_EXPECTED=${case_EXPECTED})
    endif()
    if(DEFINED case_HEADERS)
        list(APPEND defines "-DHEADERS=$<TARGET_FILE:module-headers>"
                            "-DHEADERS_MATCH=${case_HEADERS}")
    endif()
    add_test(NAME build.module.${name}
             COMMAND ${CMAKE_COMMAND} "-DBUILDER=$<TARGET_FILE:callbook-build>"
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                     -P ${CMAKE_CURRENT_LIST_DIR}/run_module.cmake)
endfunction()

set(club ${PROJECT_SOURCE_DIR}/examples/build/club.csv)
set(build_expected ${CMAKE_CURRENT_LIST_DIR}/expected)

# Every target's headers, read back: the format, machine and word size the target names,
# and the exports (on Windows the decorated name at ordinal 1 and the plain one).
set(win32_exports "\\?LookupCall@@YAHPBD0PADH@Z LookupCall")
set(win64_exports "\\?LookupCall@@YAHPEBD0PEADH@Z LookupCall")
foreach(case
        "win32_from_name|club.dll||^pe x86 32: ${win32_exports}\n$"
        "win32_from_upper_case_name|CLUB.DLL||^pe x86 32: ${win32_exports}\n$"
        "win32_given|club.so|--target$<SEMICOLON>win32|^pe x86 32: ${win32_exports}\n$"
        "win64_given|club.dll|--target$<SEMICOLON>win64|^pe x86-64 64: ${win64_exports}\n$"
        "linux_from_name|club.so||^elf x86-64 64: LookupCall\n$"
        "linux_given|club.module|--target$<SEMICOLON>linux-x86_64|^elf x86-64 64: LookupCall\n$")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 module)
    list(GET case 2 args)
    list(GET case 3 headers)
    string(REPLACE "$<SEMICOLON>" ";" args "${args}")
    module_case(headers_${name} TABLE ${club} MODULE ${module} BUILD_ARGS ${args}
                HEADERS "${headers}")
endforeach()

# The same stations give the same bytes: built again, from CR LF rows, from the rows and
# columns in another order.
foreach(module club.dll club.so)
    module_case(same_bytes.${module} TABLE ${build_tables}/lf.csv MODULE ${module}
                SAME_FROM ${build_tables}/lf.csv ${build_tables}/crlf.csv ${build_tables}/shuffled.csv)
endforeach()
module_case(same_bytes.win64 TABLE ${build_tables}/lf.csv MODULE club.dll BUILD_ARGS --target win64
            SAME_FROM ${build_tables}/crlf.csv ${build_tables}/shuffled.csv)

if(own_module)
    module_case(club.check TABLE ${club} MODULE ${own_module} BUILD_ARGS ${own_args} CHECK QZ1AAA)
    module_case(club.lookup TABLE ${club} MODULE ${own_module} BUILD_ARGS ${own_args}
                LOOKUP QZ1AAA QZ2BBB QZ3CCC EXPECTED ${build_expected}/club.txt)
    module_case(club.c_host TABLE ${club} MODULE ${own_module} BUILD_ARGS ${own_args}
                HOST QZ2BBB EXPECTED ${build_expected}/club.QZ2BBB.host.txt)
    # Quoted fields, doubled quotes, 8-bit bytes and a callsign with blanks around it.
    module_case(tables.lookup TABLE ${build_tables}/lf.csv MODULE ${own_module}
                BUILD_ARGS ${own_args} LOOKUP QZ1AAA QZ2BBB QZ3CCC
                EXPECTED ${build_expected}/tables.txt)
    module_case(duplicates TABLE ${build_tables}/duplicates.csv MODULE ${own_module}
                BUILD_ARGS ${own_args}
                BUILD_STDERR "^callbook-build: [^\n]*duplicates.csv:4: QZ1AAA is given on line 2 too$<SEMICOLON> this row replaces that one\n$"
                LOOKUP --format json QZ1AAA QZ2BBB
                MATCH "^[^\n]*\"city\": \"New Town\"[^\n]*\n[^\n]*\"city\": \"Brno\"[^\n]*\n$")
    module_case(ignore_unknown TABLE ${build_bad}/unknown_columns.csv MODULE ${own_module}
                BUILD_ARGS ${own_args} --ignore-unknown LOOKUP --format json QZ1AAA
                MATCH "\"city\": \"Town\", \"postalCode\": \"\",.*\"remarks\": \"\"")
    module_case(replaces_module TABLE ${club} MODULE ${own_module} BUILD_ARGS ${own_args}
                OLD ${CMAKE_CURRENT_LIST_FILE} CHECK QZ2BBB)
    # A log: its stations found, with the locations in decimal degrees; filling a copy of
    # the log without its station fields gives them back.
    module_case(adif TABLE ${build_tables}/log.adi MODULE ${own_module} BUILD_ARGS ${own_args}
                CHECK QZ2BBB LOOKUP --format json QZ2BBB QZ3CCC
                MATCH "\"givenName\": \"Jan van der\", \"familyName\": \"Berg\",.*\"city\": \"P\\\\u00F8\\\\u00EDbram\",.*\"latitude\": \"-33.868\", \"longitude\": \"-70.667\",.*\n.*\"givenName\": \"Hana\", \"familyName\": \"\",.*\"grid\": \"KO31XH\"")
    module_case(adif_round_trip TABLE ${build_tables}/log.adi MODULE ${own_module}
                BUILD_ARGS ${own_args} ROUND_TRIP ${build_tables}/log_stripped.adi)
endif()
