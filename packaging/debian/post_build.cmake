# CPack's post-build step for the Debian packages, which it cannot do itself:
# - CPack writes postinst and postrm scripts that call ldconfig for a package with a
#   shared library, which Debian replaces with the ldconfig trigger the runtime package
#   activates: they are taken out again;
# - the packages CPACK_ORLIX_MULTIARCH_SAME names get "Multi-Arch: same" in their control
#   file (CPack writes no Multi-Arch field).
# Each package changed is rebuilt with dpkg-deb; nothing else changes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    get_filename_component(name ${package} NAME)
    string(REGEX REPLACE "_.*" "" name ${name})
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${package} ${tree} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb -R ${package} failed")
    endif()
    set(changed FALSE)
    if(EXISTS ${tree}/DEBIAN/postinst OR EXISTS ${tree}/DEBIAN/postrm)
        file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
        set(changed TRUE)
    endif()
    if(name IN_LIST CPACK_ORLIX_MULTIARCH_SAME)
        file(READ ${tree}/DEBIAN/control control)
        if(NOT control MATCHES "\nMulti-Arch:")
            string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Multi-Arch: same\n" control
                   "${control}")
            file(WRITE ${tree}/DEBIAN/control "${control}")
            set(changed TRUE)
        endif()
    endif()
    if(changed)
        execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${package}
                        RESULT_VARIABLE failed OUTPUT_QUIET)
        if(failed)
            message(FATAL_ERROR "dpkg-deb -b ${package} failed")
        endif()
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
