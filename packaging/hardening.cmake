# Debian's hardening flags for what the package ships: glibc's checked string and memory functions
# (_FORTIFY_SOURCE, which needs an optimised build) and every symbol bound at load time (-z now,
# with the linker's default -z relro). Neither touches floating point, so the results stay
# bit-exact (the reference renders check it). Sanitizer and fuzzing builds and Windows go without:
# the sanitizers bring checks of their own. Included after cmake/sanitizers.cmake.
if(NOT WIN32 AND NOT envfilter_instrumented)
  target_compile_definitions(envfilter_settings INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(envfilter_settings INTERFACE LINKER:-z,relro,-z,now)
endif()
