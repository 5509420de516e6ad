# What both mingw-w64 toolchains set (cmake/mingw-i686.cmake, cmake/mingw-x86_64.cmake), for the
# target that ENVFILTER_MINGW_PREFIX names. The posix thread model is chosen because the host
# library and the tests use std::mutex and std::thread; every program and the plug-in link their
# runtime statically, so nothing but Windows' own DLLs is needed to run.
set(CMAKE_SYSTEM_NAME Windows)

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
