# 64-bit ARM Linux build (aarch64, Debian's arm64) with clang and the arm64 libraries through
# multiarch (scripts/bootstrap arm64):
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
#
# clang rather than the cross g++, whose package would remove g++-multilib (the 32-bit build's).
# The engine's lanes are AdvSIMD (NEON) registers; the test programs run under qemu-aarch64,
# which finds the arm64 loader and libraries where multiarch puts them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

# Libraries and packages for the arm64 target only: nothing of the x86-64 ones is picked up.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# envfilter's libraries come from the arm64 packages too, so the tool is built as natively.
set(ENVFILTER_BUILD_CLI ON CACHE BOOL "Build envfilter, the command-line host")

# The Debian package is for arm64 (envelopefilter_VERSION_arm64.deb), not the build machine's.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
