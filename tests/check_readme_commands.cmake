# The commands a page gives its reader work as written: each ```sh block after a line
# "<!-- run after the Quick start; prints TEXT -->" is run with sh -e, one after another,
# from a folder laid out like the checkout (its files linked, this build tree as
# build/lookup, what the commands build in a build/ of its own), with HOME, npm's cache and
# its logs in WORK. Each must exit 0 and print a line TEXT.
#   cmake -DSOURCE=... -DBUILD=... -DDOC=path/in/source -DWORK=dir -P check_readme_commands.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/support/page_blocks.cmake)
file(READ ${SOURCE}/${DOC} page)
set(tree ${WORK}/checkout)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${tree}/build ${WORK}/home)
file(GLOB entries RELATIVE ${SOURCE} ${SOURCE}/*)
list(REMOVE_ITEM entries build)
foreach(entry IN LISTS entries)
    file(CREATE_LINK ${SOURCE}/${entry} ${tree}/${entry} SYMBOLIC)
endforeach()
file(CREATE_LINK ${BUILD} ${tree}/build/lookup SYMBOLIC)
set(ENV{HOME} ${WORK}/home)
set(ENV{npm_config_cache} ${WORK}/npm-cache)
set(ENV{npm_config_logs_dir} ${WORK}/npm-logs)
set(ENV{npm_config_update_notifier} false)
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{ORLIXCALLBOOK_LIBRARY})
unset(ENV{PYTHONPATH})
unset(ENV{NODE_PATH})

set(rest "${page}")
set(ran 0)
set(problems "")
while(TRUE)
    next_page_block(rest "<!-- run after the Quick start; prints ([^\n]*) -->\n```sh\n"
                    found expected block)
    if(NOT found)
        break()
    endif()
    execute_process(COMMAND sh -e -c "${block}" WORKING_DIRECTORY ${tree}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    regex_quote(line "${expected}")
    if(NOT status STREQUAL "0" OR NOT out MATCHES "(^|\n)${line}\n")
        string(APPEND problems "${DOC}: the block\n${block}exited ${status}; a line '${expected}' "
                               "was expected.\n--- standard output:\n${out}--- standard error:\n${err}\n")
    endif()
    math(EXPR ran "${ran} + 1")
endwhile()
if(ran EQUAL 0)
    string(APPEND problems "${DOC} has no block to run after the Quick start\n")
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
message(STATUS "${DOC}: ${ran} blocks ran as written")
