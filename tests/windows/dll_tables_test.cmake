# The plug-in DLL's export and import tables, as `objdump -p` prints them.
#
#   cmake -DOBJDUMP=i686-w64-mingw32-objdump -DDLL=EnvelopeFilter.dll [-DEXPORT=clap_entry]
#         -P dll_tables_test.cmake
#
# A host finds the entry by its undecorated name (EXPORT: `main` unless given, `clap_entry` for
# the CLAP library), and nothing else may be exported. The DLL
# must run on a Windows machine with nothing installed, so it may import only from Windows' own
# DLLs: no mingw runtime (libgcc, libstdc++, libwinpthread).
cmake_policy(VERSION 3.20)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${dump}")
set(section "")
set(addresses 0)
set(names "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Export Address Table -- ")
    set(section addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line MATCHES "^[ \t]*$")
    set(section "")
  elseif(section STREQUAL "addresses" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\]")
    math(EXPR addresses "${addresses} + 1")
  elseif(section STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
  if(line MATCHES "^[ \t]+DLL Name: (.+)$")
    list(APPEND imports "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(NOT DEFINED EXPORT)
  set(EXPORT main)
endif()
set(failures "")
if(NOT names STREQUAL EXPORT OR NOT addresses EQUAL 1)
  list(APPEND failures "exports: ${addresses} address(es), names [${names}]; expected `${EXPORT}` alone")
endif()

set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll)
if(imports STREQUAL "")
  list(APPEND failures "no import table found")
endif()
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" name)
  if(NOT name IN_LIST system_dlls)
    list(APPEND failures "imports ${import}, which is not a Windows system DLL")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " report "${failures}")
  message(FATAL_ERROR "${DLL}:\n  ${report}")
endif()
message(STATUS "${DLL}: exports [${names}], imports [${imports}]")
