# GoogleTest: the installed package for native builds; for cross builds, the sources that
# Debian's googletest package installs, compiled with the cross compiler.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
    set(ORLIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ORLIX_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # The sources define the GTest:: aliases themselves.
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
else()
    find_package(GTest REQUIRED)
endif()
