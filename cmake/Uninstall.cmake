# cmake --build BUILD --target uninstall removes every file the installs from this build
# tree put in place (their install_manifest*.txt), then each folder an install created
# that is left empty. Which folders those are is noted before anything is installed, by
# orlix_note_created_folders(), the first install rule of the project.

function(orlix_note_created_folders)
    # Every folder the install rules put files in, below the prefix.
    set(folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_INCLUDEDIR}
                ${CMAKE_INSTALL_LIBDIR}/cmake/OrlixCallBook ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    if(WIN32)
        list(APPEND folders examples bindings/pascal bindings/csharp bindings/python
                            bindings/python/orlixcallbook bindings/node)
    else()
        list(APPEND folders ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_MANDIR}/man1
                            ${CMAKE_INSTALL_MANDIR}/man3
                            ${CMAKE_INSTALL_DATADIR}/OrlixCallBook/bindings/pascal
                            ${CMAKE_INSTALL_DATADIR}/OrlixCallBook/bindings/csharp
                            ${CMAKE_INSTALL_DATADIR}/OrlixCallBook/bindings/python/orlixcallbook
                            ${CMAKE_INSTALL_DATADIR}/OrlixCallBook/bindings/node)
    endif()
    list(FILTER folders EXCLUDE REGEX "^/")
    set(record ${PROJECT_BINARY_DIR}/install_created_folders.txt)
    install(CODE "
        set(orlix_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        foreach(orlix_folder IN ITEMS ${folders})
            set(orlix_at \"\${orlix_prefix}/\${orlix_folder}\")
            while(NOT EXISTS \"\${orlix_at}\")
                file(APPEND [[${record}]] \"\${orlix_at}\\n\")
                get_filename_component(orlix_at \"\${orlix_at}\" DIRECTORY)
            endwhile()
        endforeach()" ALL_COMPONENTS)
endfunction()

if(NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
                -P ${CMAKE_CURRENT_LIST_DIR}/uninstall_files.cmake
        COMMENT "Removing what was installed from ${PROJECT_BINARY_DIR}")
endif()
