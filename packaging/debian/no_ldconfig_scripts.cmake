# CPack's post-build step for the Debian packages: CPack writes postinst and postrm
# scripts that call ldconfig for a package with a shared library, which Debian replaces
# with the ldconfig trigger the runtime package activates. This takes those scripts out
# of each package again and rebuilds it with dpkg-deb; nothing else changes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${package} ${tree} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "dpkg-deb -R ${package} failed")
    endif()
    if(EXISTS ${tree}/DEBIAN/postinst OR EXISTS ${tree}/DEBIAN/postrm)
        file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
        execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${package}
                        RESULT_VARIABLE failed OUTPUT_QUIET)
        if(failed)
            message(FATAL_ERROR "dpkg-deb -b ${package} failed")
        endif()
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
