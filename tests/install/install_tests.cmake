# The installed package, used the way its consumers use it.

# cmake --install lays out the files each platform expects, and the installed host finds
# the installed module and looks QZ7KVM up.
if(WIN32)
    set(installed bin/OrlixCallBook.dll include/OrlixCallBook.h lib/libOrlixCallBook.dll.a
                  lib/cmake/OrlixCallBook/OrlixCallBookConfig.cmake
                  lib/cmake/OrlixCallBook/OrlixCallBookConfigVersion.cmake
                  lib/pkgconfig/OrlixCallBook.pc README.md LICENSE)
    if(ORLIX_DLLTOOL)
        list(APPEND installed lib/OrlixCallBook.lib lib/OrlixCallBook.def)
    endif()
    set(host bin/callbook-lookup.exe)
    set(checker bin/callbook-check.exe)
else()
    set(installed lib/libOrlixCallBook.so lib/libOrlixCallBook.so.1 lib/libOrlixCallBook.so.1.0.0
                  include/OrlixCallBook.h lib/cmake/OrlixCallBook/OrlixCallBookConfig.cmake
                  lib/cmake/OrlixCallBook/OrlixCallBookConfigVersion.cmake
                  lib/pkgconfig/OrlixCallBook.pc
                  share/doc/OrlixCallBook/README.md share/doc/OrlixCallBook/LICENSE)
    set(host bin/callbook-lookup)
    set(checker bin/callbook-check)
endif()
if(NOT ORLIX_BUILD_HOST)
    set(host "")
    set(checker "")
endif()
add_test(NAME install.layout_and_installed_host
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSTAGE=${PROJECT_BINARY_DIR}/stage/layout
            "-DEXPECTED=${installed}" -DHOST=${host} -DCHECKER=${checker} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -P ${CMAKE_CURRENT_LIST_DIR}/check_install.cmake)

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
