# What the package scripts take their files from: a build tree's own install rules, the
# Runtime and Bindings components installed into a staging prefix, so that a package holds
# what cmake --install lays out and no second list of files.
#   orlix_split_build(ENTRY NAME BUILD)  splits "NAME=BUILD" (a platform's name and its tree)
#   orlix_stage(BUILD PREFIX)  installs them; then
#   orlix_staged_module(PREFIX VAR)    the module file (OrlixCallBook.dll or
#                                      libOrlixCallBook.so.1, its real file)
#   orlix_staged_binding(PREFIX NAME VAR)  the folder of the binding NAME (python, node, csharp)
function(orlix_split_build entry name_var build_var)
    if(NOT entry MATCHES "^([a-z0-9]+-[a-z0-9]+)=(.+)$")
        message(FATAL_ERROR "not PLATFORM=BUILD: ${entry}")
    endif()
    set(${name_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${build_var} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

function(orlix_stage build prefix)
    file(REMOVE_RECURSE ${prefix})
    foreach(component Runtime Bindings)
        execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
                                --component ${component}
                        RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
        if(failed)
            message(FATAL_ERROR "cmake --install ${build} --component ${component} failed:\n${log}")
        endif()
    endforeach()
endfunction()

function(orlix_staged_module prefix var)
    file(GLOB_RECURSE found ${prefix}/*)
    list(FILTER found INCLUDE REGEX "/(OrlixCallBook\\.dll|libOrlixCallBook\\.so\\.1)$")
    list(LENGTH found count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "no one module installed under ${prefix}: ${found}")
    endif()
    file(REAL_PATH ${found} module)
    set(${var} ${module} PARENT_SCOPE)
endfunction()

function(orlix_staged_binding prefix name var)
    file(GLOB_RECURSE found LIST_DIRECTORIES true ${prefix}/*)
    list(FILTER found INCLUDE REGEX "/bindings/${name}$")
    if(NOT found)
        message(FATAL_ERROR "no ${name} binding installed under ${prefix}")
    endif()
    list(GET found 0 folder)
    set(${var} ${folder} PARENT_SCOPE)
endfunction()
