# callbook-lookup end to end, against the module built beside it (under Wine for the
# Windows builds): each binding, each format and each exit status.
#
# host_case(NAME STATUS [STDOUT regex] [STDERR regex] [CHECK json|raw] ARGS args...)
# (an argument <empty> is passed as an empty one)
function(host_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "" "STDOUT;STDERR;CHECK" "ARGS")
    set(defines -DNAME=${name} -DSTATUS=${status} -DCHECK=${case_CHECK})
    if(DEFINED case_STDOUT)
        list(APPEND defines "-DSTDOUT=${case_STDOUT}")
    endif()
    if(DEFINED case_STDERR)
        list(APPEND defines "-DSTDERR=${case_STDERR}")
    endif()
    add_test(NAME host.${name}
             COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/run_host.cmake -- ${case_ARGS})
endfunction()

set(table_rows "0x02  Callsign        QZ7KVM\n.*0x06  Unassigned      \\(empty\\)\n.*0x0F  Grid locator    KO31WG\n.*0xFF  Remarks         Prev.call: QZ4KVM; Hobby: Beekeeping\n$")

if(WIN32)
    set(bindings plain decorated ordinal)
else()
    set(bindings plain)
endif()
foreach(binding IN LISTS bindings)
    host_case(${binding}.table 0 STDOUT "^Code  Field           Text\n${table_rows}"
              ARGS --bind ${binding} QZ7KVM)
    host_case(${binding}.json 0 CHECK json ARGS QZ7KVM --bind=${binding} --format json)
    host_case(${binding}.raw 0 CHECK raw ARGS --format=raw --bind ${binding} QZ7KVM)
    host_case(${binding}.not_found 1 STDERR "^callbook-lookup: qz7kvm: not found in the callbook\n$"
              ARGS --bind ${binding} qz7kvm)
    host_case(${binding}.no_context 2 STDERR "QZ7KVM: the context is empty\n$"
              ARGS --bind ${binding} --context= QZ7KVM)
    host_case(${binding}.too_small 3 STDERR "QZ7KVM: the buffer is too small for the record\n$"
              ARGS --bind ${binding} --buffer-size 234 QZ7KVM)
endforeach()

host_case(smallest_buffer 0 STDOUT "${table_rows}" ARGS --buffer-size 235 QZ7KVM)
host_case(negative_buffer 3 STDERR "too small" ARGS --buffer-size -2147483648 QZ7KVM)
host_case(context_text 0 STDOUT "KO31WG" ARGS --context " " QZ7KVM)
host_case(callsign_after_end_of_options 1 STDERR "-QZ7KVM: not found" ARGS -- -QZ7KVM)
host_case(empty_callsign 1 STDERR "callbook-lookup: : not found" ARGS --context x <empty>)
host_case(help 0 STDOUT "^usage: callbook-lookup \\[options\\] CALLSIGN\n" ARGS --help)

host_case(usage.no_callsign 64 STDERR "no callsign given\n\nusage:" ARGS --format json)
host_case(usage.two_callsigns 64 STDERR "more than one callsign" ARGS QZ7KVM QZ4KVM)
host_case(usage.unknown_option 64 STDERR "unknown option --frobnicate\n\nusage:"
          ARGS --frobnicate QZ7KVM)
host_case(usage.unknown_short_option 64 STDERR "unknown option -x" ARGS -x QZ7KVM)
host_case(usage.missing_value 64 STDERR "--module needs a value" ARGS QZ7KVM --module)
host_case(usage.size_not_a_number 64 STDERR "--buffer-size takes an integer" ARGS --buffer-size 12ab QZ7KVM)
host_case(usage.size_empty 64 STDERR "--buffer-size takes an integer" ARGS --buffer-size= QZ7KVM)
host_case(usage.size_beyond_int 64 STDERR "not '2147483648'" ARGS --buffer-size 2147483648 QZ7KVM)
host_case(usage.size_below_int 64 STDERR "not '-2147483649'" ARGS --buffer-size -2147483649 QZ7KVM)
host_case(usage.size_with_blank 64 STDERR "--buffer-size takes an integer" ARGS "--buffer-size= 5" QZ7KVM)
host_case(usage.format 64 STDERR "--format takes table, json or raw, not 'xml'" ARGS --format xml QZ7KVM)
host_case(usage.bind 64 STDERR "--bind takes plain, decorated or ordinal" ARGS --bind name QZ7KVM)

if(WIN32)
    host_case(unavailable.missing_module 69 STDERR "^callbook-lookup: cannot load no-such-module.dll: .*\\(error 126\\)\n$"
              ARGS --module no-such-module.dll QZ7KVM)
    host_case(unavailable.no_lookup_export 69 STDERR "^callbook-lookup: cannot bind LookupCall: .*\\(error 127\\)\n$"
              ARGS --module kernel32.dll QZ7KVM)
else()
    host_case(unavailable.missing_module 69 STDERR "^callbook-lookup: .*no-such-module.so: cannot open shared object file"
              ARGS --module ./no-such-module.so QZ7KVM)
    host_case(unavailable.no_lookup_export 69 STDERR "undefined symbol: LookupCall"
              ARGS --module libc.so.6 QZ7KVM)
    host_case(unavailable.decorated_binding 69 STDERR "only the Windows module has decorated"
              ARGS --bind decorated QZ7KVM)
endif()

# The C example links the module at build time (through the import library on Windows).
add_test(NAME host.minimal_host_example COMMAND minimal-host QZ7KVM)
set_tests_properties(host.minimal_host_example PROPERTIES
    PASS_REGULAR_EXPRESSION "^0x02 QZ7KVM\n.*0x0F KO31WG\n.*0xFF Prev.call: QZ4KVM; Hobby: Beekeeping\n$")
