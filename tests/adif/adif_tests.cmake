# callbook-lookup --adif end to end: each small log in logs/ shows one quirk of real logs
# and is filled by the many-station stand-in; the output must equal the file of the same
# name in expected/ byte for byte, natively and from the Windows host under Wine alike.
# Then the ways a run fails, each leaving an output file as it was.
#
# adif_case(NAME STATUS [KEPT_ASIDE] [SETUP src>name...] [STDIN file] [STDOUT file] [FULL]
#           [RESULT name EXPECTED file] [FILES name...] [STDERR regex] [MODE octal]
#           [LIMIT kilobytes] [PEAK_BELOW megabytes] ARGS args...)
# (without STDERR, standard error must be empty; MODE is given to the files set up and
# asked of RESULT; LIMIT bounds the address space, so not under the sanitizers or Wine;
# PEAK_BELOW needs GNU time, found with the host's cases, and is left out without it;
# KEPT_ASIDE adds the case NAME.kept_aside, run with every unit of more than a byte kept
# in a temporary file as a unit too large for memory is, which must do all the same)
function(adif_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "FULL;KEPT_ASIDE"
                          "STDIN;STDOUT;RESULT;EXPECTED;STDERR;MODE;LIMIT;PEAK_BELOW"
                          "SETUP;FILES;ARGS")
    set(defines -DNAME=${name} -DSTATUS=${status} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/adif/${name})
    foreach(key STDIN STDOUT RESULT EXPECTED STDERR MODE LIMIT)
        if(DEFINED case_${key})
            # A pattern's semicolons stay in its one argument.
            string(REPLACE ";" "$<SEMICOLON>" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    if(case_FULL)
        list(APPEND defines -DFULL=1)
    endif()
    if(DEFINED case_PEAK_BELOW AND ORLIX_GNU_TIME)
        list(APPEND defines -DPEAK_BELOW=${case_PEAK_BELOW} -DTIME=${ORLIX_GNU_TIME})
    endif()
    foreach(key SETUP FILES)
        if(DEFINED case_${key})
            string(REPLACE ";" "\\;" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    add_test(NAME adif.${name}
             COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                     "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                     -P ${CMAKE_CURRENT_LIST_DIR}/run_adif.cmake -- ${case_ARGS})
    if(case_KEPT_ASIDE)
        string(REPLACE "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/adif/${name}"
               "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/adif/${name}.kept_aside" defines "${defines}")
        add_test(NAME adif.${name}.kept_aside
                 COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                         "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" ${defines}
                         -P ${CMAKE_CURRENT_LIST_DIR}/run_adif.cmake -- ${case_ARGS})
        set_tests_properties(adif.${name}.kept_aside PROPERTIES ENVIRONMENT
                             "ORLIX_ADIF_UNIT_LIMIT=1;TMPDIR=${CMAKE_CURRENT_BINARY_DIR}")
    endif()
endfunction()

set(logs ${CMAKE_CURRENT_LIST_DIR}/logs)
set(expected ${CMAKE_CURRENT_LIST_DIR}/expected)
set(bad ${CMAKE_CURRENT_LIST_DIR}/bad)
set(many --module $<TARGET_FILE:standin-many>)
set(summary "^callbook-lookup: [^\n]+: [0-9]+ contacts read, [0-9]+ callsigns asked, [0-9]+ found, [0-9]+ fields filled\n$")

# --quiet leaves errors only: every quirk is filled with standard error empty.
file(GLOB log_files RELATIVE ${logs} ${logs}/*.adi)
foreach(log IN LISTS log_files)
    string(REGEX REPLACE "\\.adi$" "" quirk "${log}")
    adif_case(${quirk} 0 KEPT_ASIDE STDOUT ${expected}/${log}
              ARGS ${many} --quiet --adif ${logs}/${log})
endforeach()
adif_case(overwrite 0 KEPT_ASIDE STDOUT ${expected}/lower_case_tags.overwrite.adi
          ARGS ${many} -q --overwrite --adif ${logs}/lower_case_tags.adi)

# Warnings name the file and line of the contact, the summary counts each callsign once.
adif_case(warnings_and_summary 0 KEPT_ASIDE STDOUT ${expected}/callsigns_and_bytes.adi
          STDERR "^callbook-lookup: [^\n]*callsigns_and_bytes.adi:6: XAB12: latitude 'north' is not a decimal number from -90 to 90 and longitude '200.000' is not a decimal number from -180 to 180$<SEMICOLON> LAT and LON not filled\ncallbook-lookup: [^\n]*callsigns_and_bytes.adi: 6 contacts read, 4 callsigns asked, 3 found, 20 fields filled, 1 warning\n$"
          ARGS ${many} --adif ${logs}/callsigns_and_bytes.adi)
# A callsign's warning comes once, however many contacts it has; --quiet leaves errors only.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/same_warning.adi "<CALL:5>XAB12 <EOR>\n<CALL:5>XAB12 <EOR>\n<CALL:5>XAB12 <EOR>\n")
adif_case(warning_once_a_callsign 0 KEPT_ASIDE
          STDERR "^callbook-lookup: [^\n]*same_warning.adi:1: XAB12: latitude [^\n]*not filled\ncallbook-lookup: [^\n]*: 3 contacts read, 1 callsigns asked, 1 found, 18 fields filled, 1 warning\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/same_warning.adi)
# New callsigns in a row, which a thread asks for together: each warning names its own
# contact's line, in the order of the log.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/warnings_in_a_row.adi "<CALL:5>XAB12 <EOR>\n<CALL:5>XCD34 <EOR>\n<CALL:6>DL1ABC <EOR>\n<CALL:5>XEF56 <EOR>\n<CALL:5>XAB12 <EOR>\n")
adif_case(warnings_of_new_callsigns_in_a_row 0 KEPT_ASIDE
          STDERR "^callbook-lookup: [^\n]*warnings_in_a_row.adi:1: XAB12: latitude [^\n]*not filled\ncallbook-lookup: [^\n]*warnings_in_a_row.adi:2: XCD34: latitude [^\n]*not filled\ncallbook-lookup: [^\n]*warnings_in_a_row.adi:4: XEF56: latitude [^\n]*not filled\ncallbook-lookup: [^\n]*: 5 contacts read, 4 callsigns asked, 4 found, [0-9]+ fields filled, 3 warnings\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/warnings_in_a_row.adi)
adif_case(quiet_leaves_no_warning 0 ARGS ${many} --quiet --adif ${CMAKE_CURRENT_BINARY_DIR}/same_warning.adi)

# LAT and LON are one location: both filled or neither, both replaced or neither, whether
# the provider's latitude is bad or the contact holds one half already.
set(answers ${CMAKE_CURRENT_LIST_DIR}/answers)
set(standin_dir ${ORLIX_STANDIN_DIR})
set(bad_latitude --module ${standin_dir}/standin-bad-latitude${CMAKE_SHARED_LIBRARY_SUFFIX})
set(bad_latitude_warning "^callbook-lookup: [^\n]*bad_latitude.adi:3: ZX1STA: latitude '95.500' is not a decimal number from -90 to 90$<SEMICOLON> LAT and LON not filled\n")
adif_case(location.bad_latitude 0 STDOUT ${expected}/bad_latitude.adi
          STDERR "${bad_latitude_warning}[^\n]*: 2 contacts read, 1 callsigns asked, 1 found, 3 fields filled, 1 warning\n$"
          ARGS ${bad_latitude} --adif ${answers}/bad_latitude.adi)
adif_case(location.bad_latitude_overwrite 0 STDOUT ${expected}/bad_latitude.overwrite.adi
          STDERR "${bad_latitude_warning}[^\n]*: 2 contacts read, 1 callsigns asked, 1 found, 4 fields filled, 1 warning\n$"
          ARGS ${bad_latitude} --overwrite --adif ${answers}/bad_latitude.adi)
adif_case(location.half_held 0 STDOUT ${expected}/half_location.adi
          ARGS ${many} -q --adif ${answers}/half_location.adi)
adif_case(location.half_held_overwrite 0 STDOUT ${expected}/half_location.overwrite.adi
          ARGS ${many} -q --overwrite --adif ${answers}/half_location.adi)

# No value holding a control character is written, but for CR LF in ADDRESS; 8-bit bytes are.
adif_case(control_characters 0 STDOUT ${expected}/control_characters.adi
          STDERR "^callbook-lookup: [^\n]*:1: ZX1STA: QTH 'Test\\\\x0Aville', EMAIL 'ada\\\\x1B\\[2J@standin.test' and WEB 'standin.test/\\\\x7F/' hold control characters$<SEMICOLON> not filled\n[^\n]*: 1 contacts read, 1 callsigns asked, 1 found, 3 fields filled, 1 warning\n$"
          ARGS --module ${standin_dir}/standin-control-characters${CMAKE_SHARED_LIBRARY_SUFFIX}
               --adif ${answers}/control_characters.adi)

# "Too small" is asked again with a larger buffer unless --buffer-size names one.
set(large_record --module ${standin_dir}/standin-large-record${CMAKE_SHARED_LIBRARY_SUFFIX})
adif_case(buffer_grown 0 STDOUT ${CMAKE_CURRENT_LIST_DIR}/zx1sta.adi
          STDERR "^callbook-lookup: [^\n]*zx1sta.adi:1: ZX1STA: the buffer of 256 bytes is too small for the record$<SEMICOLON> asking again with larger ones, up to 1048576 bytes\n[^\n]*: 1 contacts read, 1 callsigns asked, 1 found, 0 fields filled\n$"
          ARGS ${large_record} --adif ${CMAKE_CURRENT_LIST_DIR}/zx1sta.adi)
adif_case(buffer_given_is_kept 3 STDOUT ${CMAKE_CURRENT_LIST_DIR}/zx1sta.adi
          STDERR "^callbook-lookup: [^\n]*zx1sta.adi:1: ZX1STA: the buffer is too small for the record\n[^\n]*: 1 contacts read, 1 callsigns asked, 0 found, 0 fields filled, 1 warning\n$"
          ARGS ${large_record} --buffer-size 256 --adif ${CMAKE_CURRENT_LIST_DIR}/zx1sta.adi)
adif_case(standard_input 0 STDIN ${logs}/crlf.adi STDOUT ${expected}/crlf.adi
          STDERR "^callbook-lookup: standard input: 2 contacts read, 2 callsigns asked, 2 found, 16 fields filled\n$"
          ARGS ${many} --adif -)
# The reference module knows one station of the log.
adif_case(reference_module 0 STDERR "1 found, 8 fields filled\n$"
          ARGS --adif ${logs}/lower_case_tags.adi)

# A callsign too long for the answer cache gets its own answer, not the one before it.
string(REPEAT "1" 70000 ones)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/long_call.adi "<CALL:6>DL1ABC <EOR>\n<CALL:70002>DL${ones} <EOR>\n")
adif_case(callsign_too_long_to_keep 0
          STDERR ": 2 contacts read, 2 callsigns asked, 1 found, 8 fields filled\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/long_call.adi)

# Each distinct callsign is asked once, however often and however written the log has
# it: the counting stand-in says in each contact's QTH how many times it had been asked.
set(counting --module $<TARGET_FILE:standin-counting>)
adif_case(each_callsign_asked_once 0 STDOUT ${expected}/repeated_callsigns.counting.adi
          STDERR "^callbook-lookup: [^\n]*repeated_callsigns.adi: 7 contacts read, 3 callsigns asked, 3 found, 6 fields filled\n$"
          ARGS ${counting} --adif ${logs}/repeated_callsigns.adi)

# A lookup the module refuses (2, the context empty; 3, the buffer too small) leaves its
# contacts as they were and gives the run its status; the log is still written whole,
# and OUT replaced.
adif_case(refused.no_context 2 STDOUT ${logs}/crlf.adi
          STDERR "^callbook-lookup: [^\n]*crlf.adi:4: DL1ABC: the context is empty\ncallbook-lookup: [^\n]*crlf.adi:7: DL2XYZ: the context is empty\ncallbook-lookup: [^\n]*crlf.adi: 2 contacts read, 2 callsigns asked, 0 found, 0 fields filled, 2 warnings\n$"
          ARGS ${many} --context= --adif ${logs}/crlf.adi)
adif_case(refused.no_context_output 2 SETUP ${logs}/no_header.adi>out.adi
          RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
          STDERR "DL2XYZ: the context is empty\n[^\n]*, 2 warnings\n$"
          ARGS ${many} --context= --adif ${logs}/crlf.adi --output {WORK}/out.adi)
# The buffer holds the records of short callsigns, not that of a long one: the first
# refusal decides the status, and the contacts after it are filled all the same.
set(refusal_log ${CMAKE_CURRENT_BINARY_DIR}/refusal.adi)
set(refusal_filled ${CMAKE_CURRENT_BINARY_DIR}/refusal.filled.adi)
file(WRITE ${refusal_log} "<CALL:6>DL1ABC <EOR>\n<CALL:20>DL1ABCDEFGHIJKLMNOPQ <EOR>\n<CALL:6>DL2XYZ <EOR>\n")
file(WRITE ${refusal_filled} "<CALL:6>DL1ABC <QTH:7>asked 1 <EOR>\n<CALL:20>DL1ABCDEFGHIJKLMNOPQ <EOR>\n<CALL:6>DL2XYZ <QTH:7>asked 1 <EOR>\n")
adif_case(refused.buffer_too_small 3 STDOUT ${refusal_filled}
          STDERR "^callbook-lookup: [^\n]*refusal.adi:2: DL1ABCDEFGHIJKLMNOPQ: the buffer is too small for the record\ncallbook-lookup: [^\n]*refusal.adi: 3 contacts read, 3 callsigns asked, 2 found, 2 fields filled, 1 warning\n$"
          ARGS ${counting} --buffer-size 24 --adif ${refusal_log})
adif_case(refused.buffer_too_small_output 3 SETUP ${logs}/no_header.adi>out.adi
          RESULT out.adi EXPECTED ${refusal_filled} FILES out.adi
          STDERR "DL1ABCDEFGHIJKLMNOPQ: the buffer is too small for the record\n[^\n]*, 1 warning\n$"
          ARGS ${counting} --buffer-size 24 --adif ${refusal_log} --output {WORK}/out.adi)

# --output: written whole, then renamed over OUT, which may be the log itself.
adif_case(output_file 0 RESULT filled.adi EXPECTED ${expected}/crlf.adi FILES filled.adi
          ARGS ${many} -q --adif ${logs}/crlf.adi --output {WORK}/filled.adi)
adif_case(in_place 0 SETUP ${logs}/no_header.adi>log.adi
          RESULT log.adi EXPECTED ${expected}/no_header.adi FILES log.adi
          ARGS ${many} -q --adif {WORK}/log.adi --output {WORK}/log.adi)
adif_case(in_place_relative 0 SETUP ${logs}/unterminated_last_record.adi>log.adi
          RESULT log.adi EXPECTED ${expected}/unterminated_last_record.adi FILES log.adi
          ARGS ${many} -q --adif log.adi --output=log.adi)

# Bad input ends the run with 65 and FILE:LINE; OUT stays as it was, with nothing beside it.
adif_case(length_past_end 65 SETUP ${logs}/crlf.adi>out.adi
          RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
          STDERR "^callbook-lookup: [^\n]*length_past_end.adi:2: the data of COMMENT \\(50 bytes\\) runs past the end of the file\n$"
          ARGS ${many} --adif ${bad}/length_past_end.adi --output {WORK}/out.adi)
adif_case(length_not_a_number 65 SETUP ${logs}/crlf.adi>out.adi
          RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
          STDERR "^callbook-lookup: [^\n]*length_not_a_number.adi:4: the LENGTH of CALL is not a number: 'x'\n$"
          ARGS ${many} --adif ${bad}/length_not_a_number.adi --output {WORK}/out.adi)
adif_case(xml_log 65 SETUP ${logs}/crlf.adi>out.adi
          RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
          STDERR "^callbook-lookup: [^\n]*log.adx: an XML log \\(.adx\\) is not read; only ADIF \\(.adi\\) logs are\n$"
          ARGS ${many} --adif ${bad}/log.adx --output {WORK}/out.adi)
adif_case(module_not_loaded 69 SETUP ${logs}/crlf.adi>out.adi
          RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi STDERR "^callbook-lookup: cannot load "
          ARGS --module {WORK}/no-such-module --adif ${logs}/crlf.adi --output {WORK}/out.adi)
adif_case(answer_outside_the_results 70 SETUP ${logs}/crlf.adi>out.adi
          RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
          STDERR "ZX1STA: the module answered 7, not a lookup result\n$"
          ARGS --module ${ORLIX_STANDIN_DIR}/standin-answers-7${CMAKE_SHARED_LIBRARY_SUFFIX}
               --adif ${CMAKE_CURRENT_LIST_DIR}/zx1sta.adi --output {WORK}/out.adi)
# A huge buffer costs only the pages the module writes, contact after contact.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(huge_buffer 1610612736)
else()
    set(huge_buffer 2147483647)
endif()
adif_case(huge_buffer 0 STDOUT ${expected}/crlf.adi PEAK_BELOW 256
          ARGS ${many} -q --buffer-size ${huge_buffer} --adif ${logs}/crlf.adi)
# A buffer that cannot be allocated ends the run before anything is written: with the
# address space bounded natively, for want of 2 GiB of addresses in a 32-bit process.
set(cannot_allocate STDERR "^callbook-lookup: cannot allocate a buffer of 2147483647 bytes\n$")
if(NOT WIN32 AND NOT ORLIX_SANITIZE)
    adif_case(buffer_cannot_be_allocated 71 SETUP ${logs}/crlf.adi>out.adi
              RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi ${cannot_allocate}
              LIMIT 1048576
              ARGS ${many} --buffer-size 2147483647 --adif ${logs}/no_header.adi --output {WORK}/out.adi)
    # Memory the reader cannot have for a large field, or a thread the system will not
    # start, ends the run with 71 and a message, not an abort; OUT stays as it was.
    set(large_field_log ${CMAKE_CURRENT_BINARY_DIR}/large_field.adi)
    if(NOT EXISTS ${large_field_log})
        string(REPEAT "x" 15728640 large_field)
        file(WRITE ${large_field_log} "<CALL:6>QZ7KVM <COMMENT:15728640>${large_field} <EOR>\n")
    endif()
    adif_case(out_of_memory 71 SETUP ${logs}/crlf.adi>out.adi
              RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
              STDERR "^callbook-lookup: (out of memory|the system refused: [^\n]+)\n$"
              LIMIT 60000
              ARGS ${many} -q --adif ${large_field_log} --output {WORK}/out.adi)
elseif(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    adif_case(buffer_cannot_be_allocated 71 SETUP ${logs}/crlf.adi>out.adi
              RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi ${cannot_allocate}
              ARGS ${many} --buffer-size 2147483647 --adif ${logs}/no_header.adi --output {WORK}/out.adi)
endif()
if(NOT WIN32)
    # A log that opens and cannot be read (a folder, on Linux) is an input error; OUT
    # stays as it was. (Windows refuses to open a folder: 66 above.)
    adif_case(log_not_readable 74 SETUP ${logs}/crlf.adi>out.adi
              RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
              STDERR "^callbook-lookup: cannot read /: Is a directory\n$"
              ARGS ${many} --adif / --output {WORK}/out.adi)
    # The log replaced keeps its permissions.
    adif_case(in_place_keeps_permissions 0 SETUP ${logs}/no_header.adi>log.adi MODE 640
              RESULT log.adi EXPECTED ${expected}/no_header.adi FILES log.adi
              ARGS ${many} -q --adif {WORK}/log.adi --output {WORK}/log.adi)
endif()
adif_case(missing_log 66 STDERR "^callbook-lookup: cannot open [^\n]*no-such.adi: "
          ARGS ${many} --adif {WORK}/no-such.adi)
adif_case(output_folder_missing 73 FILES "" STDERR "^callbook-lookup: cannot create "
          ARGS ${many} --adif ${logs}/crlf.adi --output {WORK}/no-such-folder/out.adi)
adif_case(output_full 74 FULL STDERR "^callbook-lookup: cannot write standard output: "
          ARGS ${many} -q --adif ${logs}/crlf.adi)

adif_case(usage.with_callsigns 64 STDERR "^callbook-lookup: --adif takes no callsigns\n"
          ARGS --adif ${logs}/crlf.adi QZ7KVM)
adif_case(usage.with_format 64 STDERR "it takes no --format" ARGS --adif - --format json)
adif_case(usage.adif_twice 64 STDERR "^callbook-lookup: --adif is given more than once\n"
          ARGS ${many} --adif ${logs}/crlf.adi --adif ${logs}/no_header.adi)
adif_case(usage.output_twice 64 STDERR "^callbook-lookup: --output is given more than once\n"
          ARGS ${many} --adif ${logs}/crlf.adi --output {WORK}/a.adi --output {WORK}/b.adi)
adif_case(usage.output_alone 64 STDERR "^callbook-lookup: --output goes with --adif\n"
          ARGS --output x.adi QZ7KVM)

# --format adif: a header naming the program, then CALL and the mapped fields.
adif_case(format_adif 1 STDOUT ${expected}/format_adif.adi
          STDERR "^callbook-lookup: N0CALL: not found in the callbook\n$"
          ARGS --format adif QZ7KVM N0CALL)

# On a terminal (script gives the run one): each contact is written as soon as it is
# filled, and a long run shows its progress on standard error, cleared before the
# summary. Natively only: under Wine a terminal gets a console drawn in escape sequences.
find_program(ORLIX_SCRIPT script)
if(ORLIX_SCRIPT AND NOT WIN32)
    # The stand-in ends the process, flushing nothing, when asked for the second contact:
    # the first one is on the terminal by then.
    set(quits_log ${CMAKE_CURRENT_BINARY_DIR}/quits.adi)
    file(WRITE ${quits_log} "<CALL:6>ZX1STA <EOR>\n<CALL:6>N0CALL <EOR>\n")
    expect_test(adif.terminal.each_contact_written_when_filled 99 INPUT /dev/null
                STDOUT "^<CALL:6>ZX1STA <NAME:3>Ada <QTH:9>Testville <EOR>$"
                COMMAND ${ORLIX_SCRIPT} -qefc "'$<TARGET_FILE:callbook-lookup>' --module '$<TARGET_FILE:standin-quits>' --adif '${quits_log}'" /dev/null)
    if(ORLIX_SANITIZE MATCHES "thread")
        # The process ends with the log's reading thread still there, on purpose.
        set_tests_properties(adif.terminal.each_contact_written_when_filled PROPERTIES
            ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0")
    endif()
    # 2000 callsigns of a millisecond each at the least: past a second by the 1280th.
    set(slow_log ${CMAKE_CURRENT_BINARY_DIR}/slow.adi)
    set(text "")
    foreach(i RANGE 1000 2999)
        string(APPEND text "<CALL:6>ZZ${i} <EOR>\n")
    endforeach()
    file(WRITE ${slow_log} "${text}")
    # (ESC [ K: the brackets of a pattern must pair up to pass through a CMake list.)
    string(ASCII 27 escape)
    expect_test(adif.terminal.progress 0 INPUT /dev/null
                STDOUT "^(\rcallbook-lookup: [0-9]+ contacts done)+\r[${escape}][^a-z]Kcallbook-lookup: [^\n]*slow.adi: 2000 contacts read, 2000 callsigns asked, 0 found, 0 fields filled\n$"
                COMMAND ${ORLIX_SCRIPT} -qefc "'$<TARGET_FILE:callbook-lookup>' --module '${ORLIX_STANDIN_DIR}/standin-slow${CMAKE_SHARED_LIBRARY_SUFFIX}' --adif '${slow_log}' > '${CMAKE_CURRENT_BINARY_DIR}/slow.filled.adi'" /dev/null)
endif()

# Tags the reader cannot take are errors with FILE:LINE, never text; a LENGTH may have
# leading zeros; lines ended by carriage returns alone are counted.
string(REPEAT "N" 1100 long_name)
string(REPEAT "0" 5000 zeros)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/long_name.adi "<EOH>\n<CALL:3>A1A <${long_name}:3>x<y <EOR>\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/zeros.adi "<EOH>\n<CALL:${zeros}3>A1A <EOR>\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/cr_lines.adi "<EOH>\r<CALL:3>A1A<EOR>\r\r<CALL:x>B1B<EOR>\r")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/leading_zeros.adi "<EOH>\n<CALL:0000000000000006>ZX1STA <EOR>\n")
adif_case(name_too_long 65 KEPT_ASIDE
          STDERR "^callbook-lookup: [^\n]*long_name.adi:2: the tag <N+\\.\\.\\.: is longer than 1024 bytes\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/long_name.adi)
adif_case(length_of_many_zeros 65 KEPT_ASIDE
          STDERR "^callbook-lookup: [^\n]*zeros.adi:2: the tag <CALL: is longer than 1024 bytes\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/zeros.adi)
adif_case(carriage_return_lines 65 KEPT_ASIDE
          STDERR "^callbook-lookup: [^\n]*cr_lines.adi:4: the LENGTH of CALL is not a number: 'x'\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/cr_lines.adi)
adif_case(length_with_leading_zeros 0 KEPT_ASIDE STDERR "1 found, 8 fields filled\n$"
          ARGS ${many} --adif ${CMAKE_CURRENT_BINARY_DIR}/leading_zeros.adi)
# A unit too large for memory that cannot be kept in a temporary file ends the run with 71
# and the reason, OUT left as it was.
if(NOT WIN32)
    adif_case(temporary_folder_missing 71 SETUP ${logs}/crlf.adi>out.adi
              RESULT out.adi EXPECTED ${logs}/crlf.adi FILES out.adi
              STDERR "^callbook-lookup: [^\n]*crlf.adi: a unit too large for memory cannot be kept aside: cannot create a temporary file in [^\n]*/missing: No such file or directory\n$"
              ARGS ${many} --adif ${logs}/crlf.adi --output {WORK}/out.adi)
    set_tests_properties(adif.temporary_folder_missing PROPERTIES ENVIRONMENT
                         "ORLIX_ADIF_UNIT_LIMIT=1;TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/missing")
endif()

# Memory stays bounded whatever the log: a unit larger than memory holds is kept in a
# temporary file and filled from there, to the same bytes as it is filled held in memory.
# Each log is made as it is read, with a field, text or zeros of 300 MiB; the runner
# checks the output as it comes and the most memory the run took, and kills one run to
# see that nothing is left behind.
if(CMAKE_HOST_UNIX AND NOT WIN32 AND NOT ORLIX_SANITIZE)
    set(huge_cases
        "field_after_call|<EOH>\n<CALL:6>DL1ABC <NOTES:8>@@DATA@@ <EOR>\n|"
        "field_before_call|<EOH>\n<NOTES:8>@@DATA@@<CALL:6>DL1ABC<EOR>\n<CALL:6>DL2XYZ<EOR>|"
        "station_field_kept|<EOH>\n<NAME:8:S>@@DATA@@ <CALL:6>DL1ABC <EOR>\n|"
        "station_field_overwritten|<EOH>\n<CALL:6>DL1ABC <NAME:8>@@DATA@@ <EOR>\n|--overwrite"
        "text_between_records|<EOH>\n<CALL:6>DL1ABC <EOR>@@TEXT@@<CALL:6>DL2XYZ <EOR>|"
        "text_in_header|@@TEXT@@<EOH>\n<CALL:6>DL1ABC <EOR>\n|"
        "zeros|@@ZERO@@|")
    foreach(huge IN LISTS huge_cases)
        string(REPLACE "|" ";" huge "${huge}")
        list(GET huge 0 name)
        list(GET huge 1 log)
        list(GET huge 2 options)
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/huge_${name}.adi "${log}")
        add_test(NAME adif.huge.${name}
                 COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                         "-DMODULE=$<TARGET_FILE:standin-many>" "-DRUNNER=$<TARGET_FILE:huge_run>"
                         -DLOG=${CMAKE_CURRENT_BINARY_DIR}/huge_${name}.adi -DSIZE=314572800
                         -DWORK=${CMAKE_CURRENT_BINARY_DIR}/adif/huge_${name}
                         -P ${CMAKE_CURRENT_LIST_DIR}/huge/huge_log.cmake -- ${options})
        set_tests_properties(adif.huge.${name} PROPERTIES TIMEOUT 600 RESOURCE_LOCK huge_log)
    endforeach()
    add_test(NAME adif.huge.killed_leaves_nothing
             COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                     "-DMODULE=$<TARGET_FILE:standin-many>" "-DRUNNER=$<TARGET_FILE:huge_run>"
                     -DLOG=${CMAKE_CURRENT_BINARY_DIR}/huge_field_before_call.adi
                     -DSIZE=314572800 -DKILL_AFTER=104857600
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/adif/huge_killed
                     -P ${CMAKE_CURRENT_LIST_DIR}/huge/huge_log.cmake)
    set_tests_properties(adif.huge.killed_leaves_nothing PROPERTIES TIMEOUT 600
                         RESOURCE_LOCK huge_log)
endif()

# A log of some megabytes, with data that holds <EOR> and <CALL:3>, filled split over the
# processors and on one alone: the same bytes, the same summary.
find_program(ORLIX_TASKSET taskset)
cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
if(ORLIX_TASKSET AND NOT WIN32 AND processors GREATER 1)
    set(block "")
    foreach(i RANGE 100 199)
        string(APPEND block "<CALL:5>DL${i} <NOTES:23><EOR><CALL:3>X1X<EOR>\n <BAND:3>20m <NAME:0> <EOR>\n")
    endforeach()
    string(REPEAT "${block}" 600 records)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/split.adi "made by a test <EOH>\n${records}")
    # A log filled on one processor and on all of them through `module`, which must give the
    # same bytes and ask `asked` callsigns.
    function(add_thread_comparison name log module asked)
        add_test(NAME adif.${name}
                 COMMAND ${CMAKE_COMMAND} "-DHOST=$<TARGET_FILE:callbook-lookup>"
                         "-DMODULE=$<TARGET_FILE:${module}>" -DTASKSET=${ORLIX_TASKSET}
                         -DLOG=${CMAKE_CURRENT_BINARY_DIR}/${log} -DASKED=${asked}
                         -DWORK=${CMAKE_CURRENT_BINARY_DIR}/adif/${name}
                         -P ${CMAKE_CURRENT_LIST_DIR}/compare_threads.cmake)
    endfunction()
    add_thread_comparison(split_over_threads split.adi standin-many 100)
    # Threads that meet the same new callsigns at once: 64-byte records in blocks of 4 KiB,
    # so that each part of the log begins as the log does, and a lookup that takes a while.
    # Each callsign is still asked once: the counting stand-in fills every QTH with
    # "asked 1" on one thread, and the threads must write the same.
    set(block "")
    foreach(i RANGE 10 73)
        string(APPEND block "<CALL:6>SAME${i} <NOTES:32>................................ <EOR>\n")
    endforeach()
    string(REPEAT "${block}" 1024 records)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/same_calls.adi "${records}")
    add_thread_comparison(threads_meet_the_same_new_callsigns same_calls.adi
                          standin-counting-slow 64)
    # A thread keeps the answer it made the next time it takes the lock; one that meets the
    # callsign meanwhile keeps it itself. Here the two parts of 128 KiB each hold the same
    # callsign near their start, and nothing else is asked: the thread that asked never
    # takes the lock again, and the other must not wait for it.
    set(same "<CALL:6>SAME10 <NOTES:32>................................ <EOR>\n")
    string(REPEAT "<NOTES:48>................................................<EOR>\n" 8 few)
    string(REPEAT "<NOTES:48>................................................<EOR>\n" 2039 rest)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/answer_made_elsewhere.adi
         "${same}${few}${rest}${few}${same}${rest}")
    add_thread_comparison(a_thread_keeps_an_answer_made_elsewhere answer_made_elsewhere.adi
                          standin-counting-slow 1)
    # Every part meets the same 90 callsigns whose locations are bad, each at once: each is
    # warned about once, at its first contact, and the warnings come in the log's order.
    set(block "")
    foreach(i RANGE 10 99)
        string(APPEND block "<CALL:6>XW${i}AA <NOTES:32>................................ <EOR>\n")
    endforeach()
    string(REPEAT "${block}" 100 records)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/warned_in_every_part.adi "${records}")
    add_thread_comparison(warnings_come_in_the_order_of_the_log warned_in_every_part.adi
                          standin-many 90)
    # More callsigns warned about than the list of them holds (it starts again), each met
    # twice some 150 KB apart, in two parts at once: still each warned about once.
    set(records "")
    foreach(pair AB CD EF GH IJ KL MN OP QR ST UV WX YZ)
        set(chunk "")
        foreach(i RANGE 10000 17999)
            string(APPEND chunk "<CALL:8>X${pair}${i} <EOR>\n")
        endforeach()
        string(APPEND records "${chunk}${chunk}")
    endforeach()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/warned_past_the_list.adi "${records}")
    add_thread_comparison(warnings_past_the_list_are_said_once warned_past_the_list.adi
                          standin-many 104000)

    # Logs made over at random, from a seed of their own, filled on one processor, on all,
    # kept aside and read from a pipe in pieces: the same status, bytes and messages.
    find_program(ORLIX_PYTHON python3)
    if(ORLIX_PYTHON)
        add_test(NAME adif.logs_made_over_fill_alike_every_way
                 COMMAND ${ORLIX_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/mutated_logs.py
                         $<TARGET_FILE:callbook-lookup> $<TARGET_FILE_DIR:standin-many>
                         ${CMAKE_CURRENT_BINARY_DIR}/adif/logs_made_over 1 16)
    endif()
endif()
