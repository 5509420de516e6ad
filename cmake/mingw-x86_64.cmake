# Cross build for 64-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-x86-64-posix, and
# wine64 to run the tests):
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
#
# Floating point runs on SSE, as in the x86-64 Linux build, whose outputs this one equals bit for
# bit. The posix thread model is chosen because the host library and the tests use std::mutex and
# std::thread; every program and the plug-in link their runtime statically, so nothing but
# Windows' own DLLs is needed to run. Windows 64 is LLP64: `long` has 32 bits there, and
# frame/aeffect.h gives every pointer-sized field a pointer-sized integer type.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ENVFILTER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ENVFILTER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ENVFILTER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ENVFILTER_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${ENVFILTER_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for Windows binaries")

set(CMAKE_FIND_ROOT_PATH /usr/${ENVFILTER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows programs under 64-bit wine (cmake/wine-run: a 64-bit prefix of its own
# inside the build tree, no debug output, no display).
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/wine-run;--win64;${CMAKE_BINARY_DIR}/wineprefix")
