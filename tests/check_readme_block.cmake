# A block of the README is what a program prints, to the byte: the block after the line
# "<!-- the output of SHOWN -->" and its ```text fence.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -DARGS=arg;arg -DSHOWN="words" -DREADME=...
#         -DWORK=dir [-DMASKS=regex;regex] -P check_readme_block.cmake
# The program must exit 0. MASKS are parts that differ from run to run (a path, a time):
# each match is replaced by "..." on both sides before they are compared. On a
# difference, what the program printed is left in WORK (a folder of the build tree).
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS} OUTPUT_VARIABLE printed
                RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${PROGRAM} ${ARGS} exited ${status}, not 0")
endif()
if(NOT WORK)
    message(FATAL_ERROR "check_readme_block.cmake: WORK, a folder for what differs, is needed")
endif()
string(REPLACE "\r\n" "\n" printed "${printed}")
file(READ ${README} readme)
set(marker "<!-- the output of ${SHOWN} -->\n```text\n")
include(${CMAKE_CURRENT_LIST_DIR}/support/page_blocks.cmake)
regex_quote(marker_pattern "${marker}")
next_page_block(readme "${marker_pattern}" found ignored shown)
if(NOT found)
    message(FATAL_ERROR "${README} has no block after '${marker}'")
endif()
foreach(mask IN LISTS MASKS)
    string(REGEX REPLACE "${mask}" "..." printed "${printed}")
    string(REGEX REPLACE "${mask}" "..." shown "${shown}")
endforeach()
if(NOT shown STREQUAL printed)
    string(MAKE_C_IDENTIFIER "${SHOWN}" name)
    file(WRITE ${WORK}/${name}.expected "${printed}")
    message(FATAL_ERROR "${README} shows another '${SHOWN}' than the program prints; the "
                        "program's is in ${WORK}/${name}.expected")
endif()
