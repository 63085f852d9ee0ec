# A binding is a folder of bindings/ declared by one call, which says all the build needs
# to know of it:
#   orlix_binding(NAME FILES file... CONSTANTS file [TESTS file])
# FILES are its source files, relative to bindings/NAME (subfolders kept), installed as
# they stand as the Bindings component in ORLIX_BINDINGS_DIR/NAME; CONSTANTS is the one
# of them that carries the header's constants, which a test compares with the header;
# TESTS is a CMake file, relative to tests/bindings, that the tests include to add the
# binding's own (its host programs, beside it). The declarations are kept for the rest of the build:
#   orlix_bindings(VAR)                   the names declared, in order
#   orlix_binding_files(NAME VAR)         NAME's files, as installed below the prefix
#   orlix_binding_folders(VAR)            every folder those files go in, below the prefix
#   orlix_binding_property(NAME KEY VAR)  SOURCE (the folder), CONSTANTS or TESTS, as
#                                         full paths; empty when not given
if(WIN32)
    set(ORLIX_BINDINGS_DIR bindings)
else()
    set(ORLIX_BINDINGS_DIR ${CMAKE_INSTALL_DATADIR}/OrlixCallBook/bindings)
endif()

function(orlix_binding name)
    cmake_parse_arguments(PARSE_ARGV 1 binding "" "CONSTANTS;TESTS" "FILES")
    if(NOT binding_FILES OR NOT binding_CONSTANTS)
        message(FATAL_ERROR "orlix_binding(${name}): FILES and CONSTANTS are needed")
    endif()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    set(installed "")
    foreach(file IN LISTS binding_FILES)
        if(NOT EXISTS ${source}/${file})
            message(FATAL_ERROR "orlix_binding(${name}): no ${source}/${file}")
        endif()
        get_filename_component(folder ${file} DIRECTORY)
        set(destination ${ORLIX_BINDINGS_DIR}/${name})
        if(folder)
            string(APPEND destination /${folder})
        endif()
        if(ORLIX_INSTALL)
            install(FILES ${source}/${file} DESTINATION ${destination} COMPONENT Bindings)
        endif()
        list(APPEND installed ${ORLIX_BINDINGS_DIR}/${name}/${file})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY ORLIX_BINDINGS ${name})
    set_property(GLOBAL PROPERTY ORLIX_BINDING_${name}_FILES ${installed})
    set_property(GLOBAL PROPERTY ORLIX_BINDING_${name}_SOURCE ${source})
    set_property(GLOBAL PROPERTY ORLIX_BINDING_${name}_CONSTANTS ${source}/${binding_CONSTANTS})
    if(binding_TESTS)
        set_property(GLOBAL PROPERTY ORLIX_BINDING_${name}_TESTS
                     ${PROJECT_SOURCE_DIR}/tests/bindings/${binding_TESTS})
    endif()
endfunction()

function(orlix_bindings var)
    get_property(names GLOBAL PROPERTY ORLIX_BINDINGS)
    set(${var} ${names} PARENT_SCOPE)
endfunction()

function(orlix_binding_files name var)
    get_property(files GLOBAL PROPERTY ORLIX_BINDING_${name}_FILES)
    set(${var} ${files} PARENT_SCOPE)
endfunction()

function(orlix_binding_folders var)
    get_property(names GLOBAL PROPERTY ORLIX_BINDINGS)
    set(folders "")
    foreach(name IN LISTS names)
        get_property(files GLOBAL PROPERTY ORLIX_BINDING_${name}_FILES)
        foreach(file IN LISTS files)
            get_filename_component(folder ${file} DIRECTORY)
            list(APPEND folders ${folder})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(${var} ${folders} PARENT_SCOPE)
endfunction()

function(orlix_binding_property name key var)
    get_property(value GLOBAL PROPERTY ORLIX_BINDING_${name}_${key})
    set(${var} ${value} PARENT_SCOPE)
endfunction()
