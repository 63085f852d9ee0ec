# The first checks the runner scripts make of a finished run, which start their list of
# `problems`: the exit status must be STATUS, and standard error must match the pattern
# STDERR when one is given; with EMPTY_STDERR, standard error must otherwise be empty.
#   expect_run("${status}" "${err}" [EMPTY_STDERR])
function(expect_run status err)
    cmake_parse_arguments(PARSE_ARGV 2 expect "EMPTY_STDERR" "" "")
    set(found "")
    if(NOT status STREQUAL STATUS)
        string(APPEND found "exit status ${status}, expected ${STATUS}\n")
    endif()
    if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
        string(APPEND found "standard error does not match '${STDERR}'\n")
    elseif(expect_EMPTY_STDERR AND NOT DEFINED STDERR AND NOT err STREQUAL "")
        string(APPEND found "unexpected standard error\n")
    endif()
    set(problems "${found}" PARENT_SCOPE)
endfunction()
