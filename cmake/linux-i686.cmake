# 32-bit Linux build with the x86-64 compiler's multilib support (package g++-multilib):
#
#   cmake -S . -B build-linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
#
# Floating point runs on the x87 unit (-mfpmath=387), as in the 32-bit Windows plug-in, so that
# the audio engine's precision-control step is exercised on Linux too. The programs run natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -march=i686 -mfpmath=387")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -mfpmath=387")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")

# Libraries and packages for the 32-bit target only: nothing of the x86-64 ones is picked up.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)

# The test programs are hosts: their own arithmetic (the expected values they compute) uses SSE,
# as today's hosts do, so that it is plain IEEE single and double precision. The plug-in and the
# objects of it that tests link keep the x87 unit, which ENVFILTER_PLUGIN_X87 tells the tests.
set(ENVFILTER_TEST_COMPILE_OPTIONS -msse2 -mfpmath=sse -DENVFILTER_PLUGIN_X87=1)
