# 32-bit ARM Linux build (Debian's armhf: ARMv7-A, VFPv3-D16, hard-float calls) with clang and the
# armhf libraries through multiarch (scripts/bootstrap armhf):
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
#
# No NEON: ARMv7's NEON always flushes subnormals, deciding by the exact value, which no software
# flush can undo; the engine's lanes run on the VFP unit, which computes IEEE single precision,
# and the engine flushes in software. The test programs run under qemu-arm.
set(ENVFILTER_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-clang-cross.cmake)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
