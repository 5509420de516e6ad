# What both ARM Linux toolchains set (cmake/linux-aarch64.cmake, cmake/linux-armhf.cmake), for the
# multiarch triple that ENVFILTER_CROSS_TRIPLE names: clang for that target, and its libraries and
# pkg-config files alone, from Debian's packages of that architecture. clang rather than the cross
# g++, whose package would remove g++-multilib (the 32-bit x87 build's).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${ENVFILTER_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${ENVFILTER_CROSS_TRIPLE})

# Libraries and packages for the target only: nothing of the x86-64 ones is picked up.
set(CMAKE_LIBRARY_ARCHITECTURE ${ENVFILTER_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ENVFILTER_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
