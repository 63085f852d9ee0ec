# expect_test(NAME STATUS [STDOUT regex] [STDERR regex] [EMPTY_STDERR] [TIMEOUT s]
#             [WORKDIR dir] [INPUT file] COMMAND program [arguments...])
# A test that runs the program through tests/expect_run.cmake, so that both its exit
# status and its output are checked. A program that is an executable target of this
# build is run from where it is built, under the emulator when cross-compiling. The square
# brackets of a pattern must pair up ("[[]" does not), or CMake's lists run it together
# with the next argument.
function(expect_test name status)
    cmake_parse_arguments(PARSE_ARGV 2 case "EMPTY_STDERR" "STDOUT;STDERR;TIMEOUT;WORKDIR;INPUT"
                          "COMMAND")
    if(NOT case_COMMAND)
        message(FATAL_ERROR "expect_test(${name}): no COMMAND")
    endif()
    set(defines -DSTATUS=${status})
    foreach(key STDOUT STDERR TIMEOUT WORKDIR INPUT)
        if(DEFINED case_${key})
            # A pattern's semicolons must survive as one argument.
            string(REPLACE ";" "$<SEMICOLON>" value "${case_${key}}")
            list(APPEND defines "-D${key}=${value}")
        endif()
    endforeach()
    if(case_EMPTY_STDERR)
        list(APPEND defines -DEMPTY_STDERR=1)
    endif()
    list(POP_FRONT case_COMMAND program)
    if(TARGET ${program})
        get_target_property(type ${program} TYPE)
        if(type STREQUAL "EXECUTABLE")
            set(program ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
        endif()
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} ${defines}
                     -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../expect_run.cmake
                     -- ${program} ${case_COMMAND})
endfunction()
