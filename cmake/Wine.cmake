# Runs the cross-built Windows programs under Wine: CTest and the test discovery call
# them through build/<preset>/wine-run, which uses a Wine prefix of the build tree's own.
find_program(ORLIX_WINE NAMES ${ORLIX_WINE_LOADER} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(ORLIX_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORLIX_WINE OR NOT ORLIX_WINESERVER)
    message(WARNING "Wine (${ORLIX_WINE_LOADER}) not found: the Windows tests cannot run. "
                    "scripts/install-deps installs it.")
    return()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
