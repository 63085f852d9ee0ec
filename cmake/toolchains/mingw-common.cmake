# Cross build for Windows with Debian's mingw-w64 compilers (posix thread model) and
# Wine as the emulator that CTest runs the Windows programs under.
# The including file sets ORLIX_MINGW_TRIPLET and ORLIX_WINE_LOADER (see cmake/Wine.cmake).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ORLIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORLIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORLIX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORLIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their C++ runtime and thread library inside, so Wine needs no
# mingw DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
