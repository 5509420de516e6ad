# 64-bit ARM Linux build (aarch64, Debian's arm64) with clang and the arm64 libraries through
# multiarch (scripts/bootstrap arm64):
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
#
# The engine's lanes are AdvSIMD (NEON) registers; the test programs run under qemu-aarch64,
# which finds the arm64 loader and libraries where multiarch puts them.
set(ENVFILTER_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# envfilter's libraries come from the arm64 packages too, so the tool is built as natively.
set(ENVFILTER_BUILD_CLI ON CACHE BOOL "Build envfilter, the command-line host")

# The Debian package is for arm64 (envelopefilter_VERSION_arm64.deb), not the build machine's.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
