# Sanitizer and fuzzing builds. Both are meant for clang (scripts/test.d/ configures them with
# clang++-14) and work with g++ for the sanitizers alone.
#
#   -DENVFILTER_SANITIZE="address;undefined"   AddressSanitizer (with LeakSanitizer) and UBSan
#   -DENVFILTER_SANITIZE=thread                ThreadSanitizer
#   -DENVFILTER_FUZZ=ON                        coverage for libFuzzer, and the targets in fuzz/
#
# Everything of ours links envfilter_settings, so the flags go there and reach the plug-in, the
# host library and every test alike. Included after the plug-in target is defined.

set(ENVFILTER_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address;undefined or thread")
option(ENVFILTER_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

set(envfilter_instrumented OFF)

if(ENVFILTER_SANITIZE)
  list(JOIN ENVFILTER_SANITIZE "," envfilter_sanitizers)
  # Every finding ends the program with a failure; the plug-in has no RTTI, so no vptr checks.
  target_compile_options(envfilter_settings INTERFACE
    -fsanitize=${envfilter_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_link_options(envfilter_settings INTERFACE -fsanitize=${envfilter_sanitizers})
  if("undefined" IN_LIST ENVFILTER_SANITIZE)
    target_compile_options(envfilter_settings INTERFACE
      -fno-sanitize=vptr -fsanitize=float-cast-overflow)
  endif()
  set(envfilter_instrumented ON)
endif()

if(ENVFILTER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ENVFILTER_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Coverage for the fuzzer's guidance in everything it reaches, the plug-in included.
  target_compile_options(envfilter_settings INTERFACE -fsanitize=fuzzer-no-link)
  set(envfilter_instrumented ON)
endif()

# clang leaves the sanitizer and coverage runtimes out of shared objects: the program that loads
# the plug-in supplies them. The plug-in's link then has to accept those undefined symbols.
if(envfilter_instrumented AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT WIN32)
  target_link_options(EnvelopeFilter PRIVATE -Wl,-z,undefs)
endif()
