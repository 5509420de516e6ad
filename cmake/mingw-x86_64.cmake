# Cross build for 64-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-x86-64-posix, and
# wine64 to run the tests):
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
#
# Floating point runs on SSE, as in the x86-64 Linux build, whose outputs this one equals bit for
# bit. Windows 64 is LLP64: `long` has 32 bits there, and frame/aeffect.h gives every
# pointer-sized field a pointer-sized integer type. The compilers, the search folders and the
# static runtime are those of both mingw toolchains: cmake/mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ENVFILTER_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# ctest runs the Windows programs under 64-bit wine (cmake/wine-run: a 64-bit prefix of its own
# inside the build tree, no debug output, no display).
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/wine-run;--win64;${CMAKE_BINARY_DIR}/wineprefix")
