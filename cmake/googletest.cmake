# GoogleTest for the suites. Native builds use Debian's installed library (libgtest-dev); cross
# builds (32-bit Linux, Windows) compile Debian's GoogleTest sources (package googletest) with the
# target's compiler, since the installed library is built for x86-64 only.
if(CMAKE_CROSSCOMPILING)
  set(ENVFILTER_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built with the target's compiler in cross builds")
  if(NOT EXISTS "${ENVFILTER_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "no GoogleTest sources in ${ENVFILTER_GOOGLETEST_SOURCE_DIR}: "
      "install the package googletest (scripts/bootstrap windows or linux32)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${ENVFILTER_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
    EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
