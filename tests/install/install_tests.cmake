# The package as its users get it: each install component alone, the whole of it with the
# installed programs run from there, and uninstalled again. Every test that installs this
# build tree takes the lock: the installs share its install_manifest*.txt.

# The files of each component, as each platform lays them out.
string(TOLOWER "${CMAKE_BUILD_TYPE}" build_type)
if(WIN32)
    set(component_Runtime bin/OrlixCallBook.dll)
    set(component_Development include/OrlixCallBook.h lib/libOrlixCallBook.dll.a
        lib/cmake/OrlixCallBook/OrlixCallBookConfig.cmake
        lib/cmake/OrlixCallBook/OrlixCallBookConfigVersion.cmake
        lib/cmake/OrlixCallBook/OrlixCallBookTargets.cmake
        lib/cmake/OrlixCallBook/OrlixCallBookTargets-${build_type}.cmake
        lib/pkgconfig/OrlixCallBook.pc examples/minimal_host.c)
    if(ORLIX_DLLTOOL)
        list(APPEND component_Development lib/OrlixCallBook.lib lib/OrlixCallBook.def)
    endif()
    set(component_Tools bin/callbook-lookup.exe bin/callbook-check.exe bin/callbook-build.exe)
    set(component_Documentation README.txt LICENSE)
    set(host bin/callbook-lookup.exe)
    set(checker bin/callbook-check.exe)
else()
    set(component_Runtime lib/libOrlixCallBook.so.1 lib/libOrlixCallBook.so.1.0.0)
    set(component_Development include/OrlixCallBook.h lib/libOrlixCallBook.so
        lib/cmake/OrlixCallBook/OrlixCallBookConfig.cmake
        lib/cmake/OrlixCallBook/OrlixCallBookConfigVersion.cmake
        lib/cmake/OrlixCallBook/OrlixCallBookTargets.cmake
        lib/cmake/OrlixCallBook/OrlixCallBookTargets-${build_type}.cmake
        lib/pkgconfig/OrlixCallBook.pc share/man/man3/OrlixCallBook.3 share/man/man3/LookupCall.3)
    set(component_Tools bin/callbook-lookup bin/callbook-check bin/callbook-build
        share/man/man1/callbook-lookup.1 share/man/man1/callbook-check.1
        share/man/man1/callbook-build.1)
    set(component_Documentation share/doc/OrlixCallBook/README.md share/doc/OrlixCallBook/LICENSE)
    set(host bin/callbook-lookup)
    set(checker bin/callbook-check)
endif()
# The bindings' files, as each binding declares them (bindings/CMakeLists.txt).
set(component_Bindings "")
orlix_bindings(binding_names)
foreach(name IN LISTS binding_names)
    orlix_binding_files(${name} files)
    list(APPEND component_Bindings ${files})
endforeach()
if(NOT ORLIX_BUILD_HOST)
    set(component_Tools)
    set(host "")
    set(checker "")
endif()
set(components Runtime Development Tools Bindings Documentation)
set(installed "")
set(component_defines "")
foreach(component IN LISTS components)
    list(APPEND installed ${component_${component}})
    string(REPLACE ";" "\\;" files "${component_${component}}")
    list(APPEND component_defines "-DFILES_${component}=${files}")
endforeach()

add_test(NAME install.components
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/stage/components
            "-DCOMPONENTS=${components}" ${component_defines}
            -P ${CMAKE_CURRENT_LIST_DIR}/check_components.cmake)
add_test(NAME install.layout_and_installed_host
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/stage/layout
            "-DEXPECTED=${installed}" -DHOST=${host} -DCHECKER=${checker} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -DCRLF=${WIN32}
            -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)
add_test(NAME install.uninstall
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/stage/uninstall
            -P ${CMAKE_CURRENT_LIST_DIR}/check_uninstall.cmake)
set_tests_properties(install.components install.layout_and_installed_host install.uninstall
                     PROPERTIES RESOURCE_LOCK install_manifest)

if(NOT WIN32)
    # The shared library's conventions: its soname, the C library recorded as needed.
    add_test(NAME install.library_conventions
        COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DMODULE=$<TARGET_FILE:OrlixCallBook>
                -DSANITIZED=${ORLIX_SANITIZE}
                -P ${CMAKE_CURRENT_LIST_DIR}/check_library.cmake)

    # Consumers of the installed package: through find_package, pkg-config and plain -l.
    find_program(ORLIX_PKG_CONFIG pkg-config)
    add_test(NAME install.consumers
        COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR}
                -DSTAGE=${PROJECT_BINARY_DIR}/stage/consumers
                -DCONSUMER=${CMAKE_CURRENT_LIST_DIR}/consumer -DCC=${CMAKE_C_COMPILER}
                -DPKG_CONFIG=${ORLIX_PKG_CONFIG} -DSANITIZE=${ORLIX_SANITIZE}
                -P ${CMAKE_CURRENT_LIST_DIR}/check_consumers.cmake)
    set_tests_properties(install.consumers PROPERTIES RESOURCE_LOCK install_manifest)
endif()

# Hosts built the MSVC way (clang-cl for the MSVC target, lld-link with its default
# options) against the MSVC import library, run under Wine. They link no runtime, so they
# need none of MSVC's: each reports through its exit status.
if(WIN32 AND ORLIX_DLLTOOL)
    find_program(ORLIX_CLANG_CL NAMES clang-cl clang-cl-14 clang-cl-15 clang-cl-16)
    find_program(ORLIX_LLD_LINK NAMES lld-link lld-link-14 lld-link-15 lld-link-16)
    if(ORLIX_CLANG_CL AND ORLIX_LLD_LINK)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set(msvc_target x86_64-pc-windows-msvc)
        else()
            set(msvc_target i686-pc-windows-msvc)
        endif()
        foreach(msvc_host c_host.c cpp_host.cpp)
            add_test(NAME install.msvc_${msvc_host}
                COMMAND ${CMAKE_COMMAND} -DCLANG_CL=${ORLIX_CLANG_CL} -DLLD_LINK=${ORLIX_LLD_LINK}
                        -DTARGET=${msvc_target} -DSOURCE=${CMAKE_CURRENT_LIST_DIR}/msvc/${msvc_host}
                        -DINCLUDE=${PROJECT_SOURCE_DIR}/callbook
                        -DSUPPORT=${PROJECT_SOURCE_DIR}/tests/support
                        -DIMPLIB=${PROJECT_BINARY_DIR}/OrlixCallBook.lib
                        -DMODULE=$<TARGET_FILE:OrlixCallBook>
                        -DWORK=${PROJECT_BINARY_DIR}/stage/msvc_${msvc_host}
                        -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                        -P ${CMAKE_CURRENT_LIST_DIR}/msvc/check_msvc_host.cmake)
        endforeach()
    else()
        message(STATUS "clang-cl or lld-link not found: the MSVC-style host tests are left out")
    endif()
endif()
