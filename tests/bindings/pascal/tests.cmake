# Free Pascal: one host bound at link time (external), one that loads the module at run
# time; each must also end cleanly, which a library that records no needed library at
# all does not let a link-time-bound Free Pascal program do.
find_program(ORLIX_FPC fpc)
if(NOT ORLIX_FPC)
    message(WARNING "fpc not found: the Pascal binding's hosts are left out (scripts/install-deps installs it)")
    return()
endif()
foreach(pascal_host linked_host loaded_host)
    set(flags "")
    if(pascal_host STREQUAL "loaded_host")
        set(flags -dORLIXCALLBOOK_DYNAMIC)
    endif()
    file(MAKE_DIRECTORY ${work}/${pascal_host})
    add_test(NAME bindings.pascal_${pascal_host}.build
             COMMAND ${ORLIX_FPC} -vew -Sew ${flags} -Fu${bindings}/pascal -Fl${module_dir}
                     -Fi${CMAKE_CURRENT_LIST_DIR} -FU${work}/${pascal_host}
                     -o${work}/${pascal_host}/${pascal_host}
                     ${CMAKE_CURRENT_LIST_DIR}/${pascal_host}.pas)
    set_tests_properties(bindings.pascal_${pascal_host}.build PROPERTIES
                         FIXTURES_SETUP pascal_${pascal_host})
endforeach()
binding_host_test(bindings.pascal_linked_host
    COMMAND ${work}/linked_host/linked_host ${expected} ${cases}
    REQUIRES pascal_linked_host ENVIRONMENT LD_LIBRARY_PATH=${module_dir})
binding_host_test(bindings.pascal_loaded_host
    COMMAND ${work}/loaded_host/loaded_host ${expected} $<TARGET_FILE:OrlixCallBook> ${cases}
    REQUIRES pascal_loaded_host)
