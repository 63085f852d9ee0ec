# cmake --build BUILD --target uninstall removes every file the installs from this build
# tree put in place, whatever their prefix, then each folder an install created that is
# left empty. Each install adds to two records in the build tree:
#   install_created_folders.txt  the folders it created, noted before anything is
#                                installed by orlix_note_created_folders(), the project's
#                                first install rule;
#   install_files.txt            the files it laid down, noted by the last install rule,
#                                which orlix_uninstall_record() adds at the end of the
#                                top level (install_manifest.txt keeps only the last
#                                install's).

function(orlix_note_created_folders)
    set(record ${PROJECT_BINARY_DIR}/install_created_folders.txt)
    set(folders_file ${PROJECT_BINARY_DIR}/install_folders.cmake)
    install(CODE "
        include([[${folders_file}]])
        set(orlix_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        foreach(orlix_folder IN LISTS orlix_install_folders)
            set(orlix_at \"\${orlix_prefix}/\${orlix_folder}\")
            while(NOT EXISTS \"\${orlix_at}\")
                file(APPEND [[${record}]] \"\${orlix_at}\\n\")
                get_filename_component(orlix_at \"\${orlix_at}\" DIRECTORY)
            endwhile()
        endforeach()" ALL_COMPONENTS)
endfunction()

function(orlix_uninstall_record)
    # Every folder the install rules put files in, below the prefix.
    set(folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_INCLUDEDIR}
                ${CMAKE_INSTALL_LIBDIR}/cmake/OrlixCallBook ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    if(WIN32)
        list(APPEND folders examples)
    else()
        list(APPEND folders ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_MANDIR}/man1
                            ${CMAKE_INSTALL_MANDIR}/man3)
    endif()
    orlix_binding_folders(binding_folders)
    list(APPEND folders ${binding_folders})
    list(FILTER folders EXCLUDE REGEX "^/")
    file(WRITE ${PROJECT_BINARY_DIR}/install_folders.cmake
         "set(orlix_install_folders [[${folders}]])\n")
    set(record ${PROJECT_BINARY_DIR}/install_files.txt)
    install(CODE "
        foreach(orlix_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
            file(APPEND [[${record}]] \"\${orlix_file}\\n\")
        endforeach()" ALL_COMPONENTS)
endfunction()

if(NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
                -P ${CMAKE_CURRENT_LIST_DIR}/uninstall_files.cmake
        COMMENT "Removing what was installed from ${PROJECT_BINARY_DIR}")
endif()
