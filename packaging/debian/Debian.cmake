# Debian packages from CPack's DEB generator, for a build configured for /usr (the
# debian preset): liborlixcallbook1 (the Runtime component), liborlixcallbook-dev
# (Development) and orlixcallbook-tools (Tools), each with the copyright file and the
# changelog Debian asks for in /usr/share/doc/PACKAGE. The runtime package carries a
# shlibs and a symbols file and activates the ldconfig trigger; it has no maintainer
# scripts.
set(orlix_deb_release 1)
set(orlix_deb_version ${PROJECT_VERSION}-${orlix_deb_release})
set(orlix_debian ${PROJECT_SOURCE_DIR}/packaging/debian)

configure_file(${orlix_debian}/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)

foreach(pair Runtime:liborlixcallbook1 Development:liborlixcallbook-dev Tools:orlixcallbook-tools)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${orlix_debian}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    install(FILES ${orlix_debian}/lintian-overrides.${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()

set(CPACK_GENERATOR DEB)
# Each package has a synopsis of its own, the first line of its description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${orlix_deb_release})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "OrlixCallBook Maintainers <maintainers@orlixcallbook.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# The library and its development files install side by side for several architectures
# (written into their control files by post_build.cmake).
set(CPACK_ORLIX_MULTIARCH_SAME liborlixcallbook1 liborlixcallbook-dev)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_POST_BUILD_SCRIPTS ${orlix_debian}/post_build.cmake)
# The symbols file tells dpkg-shlibdeps the version each symbol came in.
configure_file(${orlix_debian}/symbols.in ${PROJECT_BINARY_DIR}/debian/symbols @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${orlix_debian}/triggers
                                               ${PROJECT_BINARY_DIR}/debian/symbols)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "callbook provider module for amateur-radio programs
A host program loads the module, binds LookupCall and asks it for a
station by callsign; the module copies the station's callbook record into
the host's buffer. This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "liborlixcallbook1 (= ${orlix_deb_version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "callbook provider module for amateur-radio programs (development files)
The header OrlixCallBook.h, the link to the shared library, the CMake
package and the pkg-config file for building host programs against the
OrlixCallBook callbook module, and its manual page.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "liborlixcallbook1 (= ${orlix_deb_version})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "look callsigns up, check and build callbook provider modules
callbook-lookup loads a callbook provider module, shows the records of
callsigns and fills the contacts of ADIF logs; callbook-check runs
conformance checks against any provider module; callbook-build makes a
provider module for Windows or Linux from a table of stations (CSV or an
ADIF log), with no compiler.")
