# Cross build for 32-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-i686, and wine
# to run the tests):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# Floating point runs on the x87 unit, the i686 compiler's default. The compilers, the search
# folders and the static runtime are those of both mingw toolchains: cmake/mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ENVFILTER_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# ctest runs the Windows programs under wine (cmake/wine-run: a prefix of its own inside the
# build tree, no debug output, no display).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${CMAKE_BINARY_DIR}/wineprefix")

# The test programs are hosts: their own arithmetic (the expected values they compute) uses SSE,
# as today's hosts do, so that it is plain IEEE single and double precision. The plug-in and the
# objects of it that tests link keep the x87 unit, which ENVFILTER_PLUGIN_X87 tells the tests.
# Windows keeps the stack 4-byte aligned only: SSE code realigns it.
set(ENVFILTER_TEST_COMPILE_OPTIONS -msse2 -mfpmath=sse -mstackrealign -DENVFILTER_PLUGIN_X87=1)
