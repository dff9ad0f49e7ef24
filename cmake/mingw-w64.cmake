# Cross-building Corvanta for 64-bit Windows with MinGW-w64 (posix threads) on Debian, against the
# libraries that scripts/windows-toolchain builds into its cache folder:
#   scripts/windows-toolchain
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The cache folder is CORVANTA_WINDOWS_TOOLCHAIN (a CMake or environment variable), by default
# ~/.cache/corvanta/windows-toolchain-<the version in cmake/windows-toolchain-version>.
# The test programs run under Wine through ctest (cmake/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The -posix compilers: std::thread, std::mutex and Qt's threads need the posix thread model.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

if(NOT CORVANTA_WINDOWS_TOOLCHAIN)
  if(DEFINED ENV{CORVANTA_WINDOWS_TOOLCHAIN})
    set(CORVANTA_WINDOWS_TOOLCHAIN $ENV{CORVANTA_WINDOWS_TOOLCHAIN})
  else()
    file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/windows-toolchain-version toolchain_version LIMIT_COUNT 1)
    set(CORVANTA_WINDOWS_TOOLCHAIN $ENV{HOME}/.cache/corvanta/windows-toolchain-${toolchain_version})
  endif()
endif()
# try_compile projects read the toolchain file again; they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANTA_WINDOWS_TOOLCHAIN)
set(CORVANTA_WINDOWS_TOOLCHAIN ${CORVANTA_WINDOWS_TOOLCHAIN} CACHE PATH "scripts/windows-toolchain's cache folder")

# Libraries and headers come from the cache and MinGW's own tree only, never from the build
# machine; programs (moc, rcc, ...) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${CORVANTA_WINDOWS_TOOLCHAIN} ${CORVANTA_WINDOWS_TOOLCHAIN}/qt /usr/${mingw_triplet})
set(CMAKE_PREFIX_PATH ${CORVANTA_WINDOWS_TOOLCHAIN}/qt ${CORVANTA_WINDOWS_TOOLCHAIN})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools are Debian's own Qt 6 of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# ctest (and the test discovery at build time) runs the programs under Wine, with the cache's
# DLLs on the search path.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CORVANTA_WINDOWS_TOOLCHAIN})
