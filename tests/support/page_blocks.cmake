# The blocks a page shows after a marker line, for the scripts that check a page's blocks.
#
# next_page_block(rest_var marker found_var capture_var block_var): finds in the text held
# by `rest_var` the first match of `marker`, a regular expression of the marker line and
# the block's opening fence. Sets `found_var` to TRUE (FALSE, and nothing else set, when
# there is none), `capture_var` to the marker's first group, `block_var` to the block's
# text up to its closing fence, and `rest_var` to the text after the opening fence, where
# the next search starts.
function(next_page_block rest_var marker found_var capture_var block_var)
    set(rest "${${rest_var}}")
    string(REGEX MATCH "${marker}" found "${rest}")
    if(NOT found)
        set(${found_var} FALSE PARENT_SCOPE)
        return()
    endif()
    set(capture "${CMAKE_MATCH_1}")
    string(FIND "${rest}" "${found}" start)
    string(LENGTH "${found}" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "```\n" end)
    string(SUBSTRING "${rest}" 0 ${end} block)
    set(${found_var} TRUE PARENT_SCOPE)
    set(${capture_var} "${capture}" PARENT_SCOPE)
    set(${block_var} "${block}" PARENT_SCOPE)
    set(${rest_var} "${rest}" PARENT_SCOPE)
endfunction()

# `text` with the characters that mean something in a regular expression escaped.
function(regex_quote var text)
    string(REGEX REPLACE "([][+.*?()^$|\\\\])" "\\\\\\1" quoted "${text}")
    set(${var} "${quoted}" PARENT_SCOPE)
endfunction()
