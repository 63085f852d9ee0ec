# callbook-lookup end to end, against the module built beside it and against stand-in
# providers (under Wine for the Windows builds): each binding, each format, each exit
# status, several callsigns and standard input, failed output, hostile bytes and module
# paths that are not modules. Each case writes into host/NAME/ of the build tree.
#
# host_case(NAME STATUS [STDOUT regex] [STDERR regex] [CHECK json|raw|raw2] [INPUT file]
#           [OUTPUT full|closed] [TIMEOUT s] [WORKDIR dir] [LIMIT kilobytes]
#           [PEAK_BELOW megabytes] ARGS args...)
# (an argument <empty> is passed as an empty one; LIMIT bounds the address space, so not
# under the sanitizers or Wine; PEAK_BELOW needs GNU time and is left out without it)
find_program(ORLIX_GNU_TIME NAMES time PATHS /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORLIX_GNU_TIME)
    message(WARNING "GNU time not found: the host's peak memory is not checked (scripts/install-deps installs it)")
endif()
function(host_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case ""
                          "STDOUT;STDERR;CHECK;INPUT;OUTPUT;TIMEOUT;WORKDIR;LIMIT;PEAK_BELOW" "ARGS")
    set(defines -DNAME=${name} -DSTATUS=${status} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/host/${name})
    foreach(key CHECK INPUT OUTPUT TIMEOUT WORKDIR STDOUT STDERR LIMIT)
        if(DEFINED case_${key})
            # A pattern's semicolons stay in its one argument.
            string(REPLACE ";" "$<SEMICOLON>" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    if(DEFINED case_PEAK_BELOW AND ORLIX_GNU_TIME)
        list(APPEND defines -DPEAK_BELOW=${case_PEAK_BELOW} -DTIME=${ORLIX_GNU_TIME})
    endif()
    add_test(NAME host.${name}
             COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                     -P ${CMAKE_CURRENT_LIST_DIR}/run_host.cmake -- ${case_ARGS})
endfunction()

# Inputs with bytes a CMake string cannot hold, written by printf.
set(inputs ${CMAKE_CURRENT_BINARY_DIR}/host-inputs)
file(MAKE_DIRECTORY ${inputs})
foreach(input
        "three:QZ7KVM\\r\\nN0CALL\\nQZ7KVM"
        "empty-line:\\n"
        "nul:QZ7KVM\\000x\\n"
        "escape:Q\\033[2J\\\\x80\\n")
    string(REGEX MATCH "^[^:]+" input_name "${input}")
    string(REGEX REPLACE "^[^:]+:" "" input_bytes "${input}")
    execute_process(COMMAND printf "${input_bytes}" OUTPUT_FILE ${inputs}/${input_name})
endforeach()

set(record_heading "Record of QZ7KVM\nCode  Field           Text\n")
set(table_rows "0x02  Callsign        QZ7KVM\n.*0x06  Unassigned      \\(empty\\)\n.*0x0F  Grid locator    KO31WG\n.*0xFF  Remarks         Prev.call: QZ4KVM; Hobby: Beekeeping\n")
set(try_help "\nTry 'callbook-lookup --help' for more information.\n$")

if(WIN32)
    set(bindings plain decorated ordinal)
else()
    set(bindings plain)
endif()
foreach(binding IN LISTS bindings)
    host_case(${binding}.table 0 STDOUT "^${record_heading}${table_rows}$"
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
# Pages that the module does not write are never touched: no 2 GiB clearing first, so
# the run stays small (well below the buffer, whatever the sanitizers or Wine add).
set(huge_buffer_peak 256)
set(cannot_allocate "^callbook-lookup: cannot allocate a buffer of 2147483647 bytes\n$")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    # A 32-bit process has no 2 GiB of contiguous addresses to offer, so that is refused
    # as a buffer that cannot be allocated; 1.5 GiB is not.
    host_case(huge_buffer_not_found 1 STDERR "N0CALL: not found" TIMEOUT 20
              PEAK_BELOW ${huge_buffer_peak} ARGS --buffer-size 1610612736 N0CALL)
    host_case(buffer_beyond_the_address_space 71 STDERR "${cannot_allocate}"
              ARGS --buffer-size 2147483647 N0CALL)
else()
    host_case(huge_buffer_not_found 1 STDERR "N0CALL: not found" TIMEOUT 20
              PEAK_BELOW ${huge_buffer_peak} ARGS --buffer-size 2147483647 N0CALL)
    if(NOT WIN32 AND NOT ORLIX_SANITIZE)
        # With the address space bounded to 1 GiB, 2 GiB cannot be had.
        host_case(buffer_beyond_the_address_space 71 STDERR "${cannot_allocate}"
                  LIMIT 1048576 ARGS --buffer-size 2147483647 N0CALL)
    endif()
endif()
host_case(context_text 0 STDOUT "KO31WG" ARGS --context " " QZ7KVM)
host_case(callsign_after_end_of_options 1 STDERR "-QZ7KVM: not found" ARGS -- -QZ7KVM)
host_case(empty_callsign 1 STDERR "callbook-lookup: : not found" ARGS --context x <empty>)
host_case(help 0 STDOUT "^usage: callbook-lookup \\[options\\] CALLSIGN...\n" ARGS --help)
host_case(help_short 0 STDOUT "^usage: callbook-lookup \\[options\\] CALLSIGN...\n" ARGS -h)
host_case(version 0 STDOUT "^callbook-lookup [0-9]+\\.[0-9]+\\.[0-9]+\n$" ARGS --version)

# Several callsigns, in turn: the status is the first lookup that found nothing.
host_case(batch.table 1 STDOUT "^${record_heading}${table_rows}\n${record_heading}${table_rows}$"
          STDERR "^callbook-lookup: N0CALL: not found in the callbook\n$"
          ARGS QZ7KVM N0CALL QZ7KVM)
host_case(batch.first_failure_decides 1
          STDERR "^callbook-lookup: N0CALL: not found in the callbook\ncallbook-lookup: QZ7KVM: the buffer is too small for the record\n$"
          ARGS --buffer-size 234 N0CALL QZ7KVM)
host_case(batch.stdin_raw 1 CHECK raw2 INPUT ${inputs}/three STDERR "N0CALL: not found"
          ARGS --format raw -)
# In JSON Lines a miss is answered in the output alone.
host_case(batch.stdin_json_lines 1 INPUT ${inputs}/three
          STDOUT "^{\"call\": \"QZ7KVM\", \"result\": 0, [^\n]*\"grid\": \"KO31WG\"[^\n]*}\n{\"call\": \"N0CALL\", \"result\": 1, \"reason\": \"not found in the callbook\"}\n{\"call\": \"QZ7KVM\", \"result\": 0, [^\n]*}\n$"
          ARGS --format json -)
host_case(batch.stdin_between_arguments 1 INPUT ${inputs}/three
          STDOUT "^Record of QZ7KVM\n.*Record of QZ7KVM\n.*Record of QZ7KVM\n.*Record of QZ7KVM\n"
          STDERR "^callbook-lookup: N0CALL: not found in the callbook\n$"
          ARGS QZ7KVM - QZ7KVM)
host_case(batch.stdin_empty_line 1 INPUT ${inputs}/empty-line STDERR "^callbook-lookup: : not found"
          ARGS -)
host_case(batch.stdin_nul_byte 1 INPUT ${inputs}/nul
          STDERR "^callbook-lookup: QZ7KVM\\\\x00x: a callsign cannot hold a NUL byte\n$" ARGS -)
# A long callsign is named by its start and its length.
string(REPEAT "X" 5000 long_call)
host_case(batch.long_callsign_shortened 1
          STDERR "^callbook-lookup: XXXXXXXXXXXXXXXX\\.\\.\\. \\(5000 bytes\\): not found in the callbook\n$"
          ARGS ${long_call})
# --quiet drops the line for each callsign not found, never a message that ends the run.
host_case(quiet.no_line_for_a_miss 1 STDOUT "^Record of QZ7KVM\n" ARGS -q N0CALL QZ7KVM N0CALL)
host_case(quiet.keeps_what_ends_the_run 69 STDERR "^callbook-lookup: cannot load "
          ARGS --quiet --module ${CMAKE_CURRENT_BINARY_DIR}/no-such-module QZ7KVM)
# Control bytes and backslashes reach the terminal escaped.
host_case(escaped_callsign 1 INPUT ${inputs}/escape
          STDERR "^callbook-lookup: Q\\\\x1B\\[2J\\\\\\\\x80: not found in the callbook\n$" ARGS -)

# Output that cannot be written is a failure, whatever was to be written.
foreach(format table json raw)
    host_case(output_full.${format} 74 OUTPUT full
              STDERR "^callbook-lookup: cannot write standard output: .+\n$"
              ARGS --format ${format} QZ7KVM)
endforeach()
host_case(output_full.help 74 OUTPUT full STDERR "cannot write standard output" ARGS --help)
host_case(output_full.version 74 OUTPUT full STDERR "cannot write standard output" ARGS --version)
host_case(output_closed 74 OUTPUT closed STDERR "standard output: Bad file descriptor\n$"
          ARGS QZ7KVM)
# A closed standard output is no failure of a run that had nothing to write to it.
host_case(output_closed_nothing_to_write 1 OUTPUT closed STDERR "N0CALL: not found in the callbook\n$"
          ARGS --format raw N0CALL)

host_case(usage.no_callsign 64 STDERR "^callbook-lookup: no callsign given${try_help}" ARGS --format json)
host_case(usage.unknown_option 64 STDERR "^callbook-lookup: unknown option --frobnicate${try_help}"
          ARGS --frobnicate QZ7KVM)
host_case(usage.unknown_short_option 64 STDERR "unknown option -x${try_help}" ARGS -x QZ7KVM)
host_case(usage.help_with_value 64 STDERR "option --help takes no value${try_help}" ARGS --help=1)
host_case(usage.version_with_value 64 STDERR "option --version takes no value" ARGS --version=)
host_case(usage.missing_value 64 STDERR "--module needs a value${try_help}" ARGS QZ7KVM --module)
host_case(usage.empty_module 64 STDERR "--module needs a path, not an empty one" ARGS --module= QZ7KVM)
host_case(usage.size_not_a_number 64 STDERR "--buffer-size takes an integer" ARGS --buffer-size 12ab QZ7KVM)
host_case(usage.size_empty 64 STDERR "--buffer-size takes an integer" ARGS --buffer-size= QZ7KVM)
host_case(usage.size_beyond_int 64 STDERR "not '2147483648'" ARGS --buffer-size 2147483648 QZ7KVM)
host_case(usage.size_below_int 64 STDERR "not '-2147483649'" ARGS --buffer-size -2147483649 QZ7KVM)
host_case(usage.size_with_blank 64 STDERR "--buffer-size takes an integer" ARGS "--buffer-size= 5" QZ7KVM)
host_case(usage.format 64 STDERR "--format takes table, json, raw or adif, not 'xml'" ARGS --format xml QZ7KVM)
host_case(usage.bind 64 STDERR "--bind takes plain, decorated or ordinal" ARGS --bind name QZ7KVM)
# An option that takes one value is refused when given twice; a flag may be repeated.
host_case(usage.value_option_twice 64 STDERR "^callbook-lookup: --context is given more than once${try_help}"
          ARGS --context a --context=b QZ7KVM)
host_case(usage.format_twice 64 STDERR "^callbook-lookup: --format is given more than once${try_help}"
          ARGS --format json --format json QZ7KVM)
host_case(usage.flag_twice 1 ARGS -q --quiet N0CALL)

# Module paths: a bare name is the file in the current folder; anything but a regular
# file is refused before it is loaded (a FIFO would block the loader for ever).
set(fifo ${CMAKE_CURRENT_BINARY_DIR}/host-inputs/module.fifo)
file(REMOVE ${fifo})
execute_process(COMMAND mkfifo ${fifo})
set(module_name $<TARGET_FILE_NAME:OrlixCallBook>)
host_case(module.bare_name_in_current_folder 0 STDOUT "KO31WG" WORKDIR ${PROJECT_BINARY_DIR}
          ARGS --module ${module_name} QZ7KVM)
host_case(module.bare_name_elsewhere 69 STDERR "^callbook-lookup: cannot load ${module_name}: "
          WORKDIR ${inputs} ARGS --module ${module_name} QZ7KVM)
host_case(module.fifo 69 STDERR "^callbook-lookup: cannot load .*module.fifo: not a regular file"
          TIMEOUT 20 ARGS --module ${fifo} QZ7KVM)
host_case(module.folder 69 STDERR "^callbook-lookup: cannot load .*: not a regular file \\(a folder\\)\n$"
          ARGS --module ${inputs} QZ7KVM)
if(WIN32)
    set(device NUL)
else()
    set(device /dev/null)
endif()
host_case(module.device 69 STDERR "^callbook-lookup: cannot load ${device}: not a regular file"
          ARGS --module ${device} QZ7KVM)

# Stand-in providers: answers outside 0 to 3, malformed and large records.
set(standins ${PROJECT_BINARY_DIR}/standins)
set(standin_suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
host_case(provider.answers_outside_the_results 70
          STDERR "^callbook-lookup: ZX1STA: the module answered 7, not a lookup result\n$"
          ARGS --module ${standins}/standin-answers-7${standin_suffix} ZX1STA QZ7KVM)
host_case(provider.malformed_record 0
          STDOUT "^Record of ZX1STA\nCode  Field           Text\n      \\(before any field\\)  lead\n0x02  Callsign        ZX1STA\n0x10  Postal address  back\\\\\\\\x80slash\n0x12  Web page        \\\\x1B\\[31mred\n      \\(separator, no code\\)\n$"
          ARGS --module ${standins}/standin-malformed${standin_suffix} ZX1STA)
host_case(provider.large_record_raw 0 STDOUT "ZX1STA..xxxxxxxxxxxxxxxx"
          ARGS --module ${standins}/standin-large-record${standin_suffix} --buffer-size 200000 --format raw ZX1STA)
host_case(provider.large_record_output_full 74 OUTPUT full STDERR "cannot write standard output"
          ARGS --module ${standins}/standin-large-record${standin_suffix} --buffer-size 200000 ZX1STA)

# Without --buffer-size, "too small" is asked again with twice the buffer, up to 1 MiB,
# and said once a run; a size given is offered exactly as it is.
set(grown "the buffer of 256 bytes is too small for the record$<SEMICOLON> asking again with larger ones, up to 1048576 bytes\n")
host_case(buffer.grown_once 0 STDOUT "^..ZX1STA..xxxxxxxxxxxxxxxx"
          STDERR "^callbook-lookup: ZX1STA: ${grown}$"
          ARGS --module ${standins}/standin-large-record${standin_suffix} --format raw ZX1STA ZX1STA)
host_case(buffer.given_size_is_kept 3 STDERR "^callbook-lookup: ZX1STA: the buffer is too small for the record\n$"
          ARGS --module ${standins}/standin-large-record${standin_suffix} --buffer-size 256 ZX1STA)
host_case(buffer.grown_up_to_a_mebibyte 3
          STDERR "^callbook-lookup: ZX1STA: ${grown}callbook-lookup: ZX1STA: the buffer is too small for the record\n$"
          ARGS --module ${standins}/standin-needs-two-mebibytes${standin_suffix} ZX1STA)
host_case(buffer.given_beyond_a_mebibyte 0 STDOUT "^Record of ZX1STA\n"
          ARGS --module ${standins}/standin-needs-two-mebibytes${standin_suffix} --buffer-size 3000000 ZX1STA)
host_case(buffer.quiet_says_nothing_of_growing 0 STDOUT "^Record of ZX1STA\n"
          ARGS --module ${standins}/standin-large-record${standin_suffix} -q ZX1STA)

# --format adif writes LAT and LON both or neither, and no value holding a control
# character; a callsign's warning comes once however often it is asked, and not with -q.
set(adif_head "^Station records from a callbook[^\n]*\n.*<EOH>\n")
host_case(station.bad_latitude 0
          STDOUT "${adif_head}<CALL:6>ZX1STA <NAME:3>Ada <GRIDSQUARE:6>JO62QM <EOR>\n<CALL:6>ZX1STA <NAME:3>Ada <GRIDSQUARE:6>JO62QM <EOR>\n$"
          STDERR "^callbook-lookup: ZX1STA: latitude '95.500' is not a decimal number from -90 to 90$<SEMICOLON> LAT and LON not written\n$"
          ARGS --module ${standins}/standin-bad-latitude${standin_suffix} --format adif ZX1STA ZX1STA)
host_case(station.bad_latitude_quiet 0 STDOUT "<GRIDSQUARE:6>JO62QM <EOR>\n$"
          ARGS --module ${standins}/standin-bad-latitude${standin_suffix} --quiet --format adif ZX1STA)
# The 8-bit byte in the name passes; CR LF stands in ADDRESS, which ADIF lets hold lines.
host_case(station.control_characters 0
          STDOUT "${adif_head}<CALL:6>ZX1STA <NAME:11>Ada Stand.n <ADDRESS:21>Main st. 1\nTestville <GRIDSQUARE:6>JO62QM <EOR>\n$"
          STDERR "^callbook-lookup: ZX1STA: QTH 'Test\\\\x0Aville', EMAIL 'ada\\\\x1B\\[2J@standin.test' and WEB 'standin.test/\\\\x7F/' hold control characters$<SEMICOLON> not written\n$"
          ARGS --module ${standins}/standin-control-characters${standin_suffix} --format adif ZX1STA)

if(WIN32)
    host_case(unavailable.missing_module 69
              STDERR "^callbook-lookup: cannot load no-such-module.dll: .*\\(error 2\\)\n$"
              ARGS --module no-such-module.dll QZ7KVM)
    host_case(unavailable.no_lookup_export 69
              STDERR "^callbook-lookup: cannot bind LookupCall in C:/windows/system32/kernel32.dll: .*\\(error 127\\); it exports [A-Za-z]+(, [A-Za-z0-9_]+)* and [0-9]+ more\n$"
              ARGS --module C:/windows/system32/kernel32.dll QZ7KVM)
    host_case(unavailable.not_a_module 69
              STDERR "^callbook-lookup: cannot load [^\n]*LICENSE: [^%\n]*\\(error [0-9]+\\); LICENSE is not a module at all\n$"
              ARGS --module ${PROJECT_SOURCE_DIR}/LICENSE QZ7KVM)
    # The system's message names the file where it has an insert for it ("%1"): a file
    # that starts like a module and is none.
    file(WRITE ${inputs}/not-an-image.dll "MZ")
    host_case(unavailable.bad_image_named_in_the_message 69
              STDERR "^callbook-lookup: cannot load [^\n]*not-an-image.dll: [^%\n]*not-an-image.dll[^%\n]*\\(error 193\\); not-an-image.dll is not a module at all\n$"
              ARGS --module ${inputs}/not-an-image.dll QZ7KVM)
    # A module of the other bitness is named as such: a header that says x86-64 to the
    # 32-bit host, x86 to the 64-bit one.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(other_machine "\\144\\206")
        set(bitness "a 64-bit \\(x86-64\\) module and this program is 32-bit \\(x86\\): use the 32-bit other-bitness.dll")
    else()
        set(other_machine "\\114\\001")
        set(bitness "a 32-bit \\(x86\\) module and this program is 64-bit \\(x86-64\\): use the 64-bit other-bitness.dll")
    endif()
    execute_process(COMMAND sh -c "printf MZ; head -c 58 /dev/zero; printf '\\100\\000\\000\\000PE\\000\\000${other_machine}'; head -c 512 /dev/zero"
                    OUTPUT_FILE ${inputs}/other-bitness.dll)
    host_case(unavailable.other_bitness 69
              STDERR "^callbook-lookup: cannot load [^\n]*other-bitness.dll: [^\n]*\\(error [0-9]+\\); other-bitness.dll is ${bitness}\n$"
              ARGS --module ${inputs}/other-bitness.dll QZ7KVM)
else()
    # An ELF module of the other class is named as such.
    execute_process(COMMAND sh -c "printf '\\177ELF\\001\\001\\001'; head -c 9 /dev/zero; printf '\\003\\000\\003\\000'; head -c 512 /dev/zero"
                    OUTPUT_FILE ${inputs}/other-class.so)
    host_case(unavailable.other_bitness 69
              STDERR "^callbook-lookup: cannot load [^\n]*other-class.so: [^\n]*; other-class.so is a 32-bit \\(x86\\) module and this program is 64-bit \\(x86-64\\): use the 64-bit other-class.so\n$"
              ARGS --module ${inputs}/other-class.so QZ7KVM)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libc.so.6
                    OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE)
    host_case(unavailable.missing_module 69
              STDERR "^callbook-lookup: cannot load ./no-such-module.so: No such file or directory\n$"
              ARGS --module ./no-such-module.so QZ7KVM)
    # A bare name is not looked for on the library path.
    host_case(unavailable.bare_name_not_searched 69
              STDERR "^callbook-lookup: cannot load libc.so.6: No such file or directory\n$"
              ARGS --module libc.so.6 QZ7KVM)
    host_case(unavailable.no_lookup_export 69
              STDERR "^callbook-lookup: cannot bind LookupCall in ${libc}: .*undefined symbol: LookupCall"
              ARGS --module ${libc} QZ7KVM)
    host_case(unavailable.not_a_module 69 STDERR "^callbook-lookup: cannot load .*LICENSE: "
              ARGS --module ${PROJECT_SOURCE_DIR}/LICENSE QZ7KVM)
    host_case(unavailable.decorated_binding 69 STDERR "only the Windows module has decorated"
              ARGS --bind decorated QZ7KVM)

endif()

# The C example links the module at build time (through the import library on Windows).
expect_test(host.minimal_host_example 0 STDOUT "^${ORLIX_RECORD_LINES}" EMPTY_STDERR
            COMMAND minimal-host QZ7KVM)
