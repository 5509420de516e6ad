# What the release archive for Windows users holds (packaging/windows_zip.cmake makes it):
# exactly 32-bit/EnvelopeFilter.dll, 64-bit/EnvelopeFilter.dll, the two EnvelopeFilter.clap beside
# them and README.txt; each plug-in the one built and tested, for the machine its folder names; a
# read-me with Windows line ends that names the version, both DLLs, both CLAP plug-ins and the
# common VST2 and CLAP folders, and holds packaging/windows-readme.txt's
# table of the parameters (which cli.parameter_tables checks against envfilter info).
#
#   cmake -DZIP=EnvelopeFilter-1.0.0-windows.zip -DWIN32_DLL=... -DWIN64_DLL=...
#         -DWIN32_CLAP=... -DWIN64_CLAP=... -DVERSION=1.0.0
#         -P tests/windows/release_zip_test.cmake
cmake_policy(VERSION 3.20)
foreach(variable ZIP WIN32_DLL WIN64_DLL WIN32_CLAP WIN64_CLAP)
  get_filename_component(${variable} "${${variable}}" ABSOLUTE)
endforeach()

set(failures "")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ZIP}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(SORT entries)
set(expected 32-bit/EnvelopeFilter.clap 32-bit/EnvelopeFilter.dll 64-bit/EnvelopeFilter.clap
  64-bit/EnvelopeFilter.dll README.txt)
if(NOT entries STREQUAL expected)
  list(APPEND failures "entries [${entries}], expected [${expected}]")
endif()

string(RANDOM LENGTH 8 suffix)
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/release-zip-test-${suffix}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ZIP}" WORKING_DIRECTORY "${unpacked}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  list(APPEND failures "cannot unpack ${ZIP}")
endif()

# The PE header's machine field: 014c for x86, 8664 for x86-64.
function(pe_machine path variable)
  file(READ "${path}" pointer OFFSET 60 LIMIT 4 HEX)
  string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" pointer "${pointer}")
  math(EXPR offset "0x${pointer} + 4")
  file(READ "${path}" machine OFFSET ${offset} LIMIT 2 HEX)
  string(REGEX REPLACE "^(..)(..)$" "\\2\\1" machine "${machine}")
  set(${variable} "${machine}" PARENT_SCOPE)
endfunction()

set(WIN32_dll "${WIN32_DLL}")
set(WIN64_dll "${WIN64_DLL}")
set(WIN32_clap "${WIN32_CLAP}")
set(WIN64_clap "${WIN64_CLAP}")
foreach(bits 32 64)
  foreach(kind dll clap)
    set(packed "${unpacked}/${bits}-bit/EnvelopeFilter.${kind}")
    if(NOT EXISTS "${packed}")
      continue()
    endif()
    file(SHA256 "${packed}" packed_hash)
    file(SHA256 "${WIN${bits}_${kind}}" built_hash)
    if(NOT packed_hash STREQUAL built_hash)
      list(APPEND failures "${bits}-bit/EnvelopeFilter.${kind} is not ${WIN${bits}_${kind}}")
    endif()
    pe_machine("${packed}" machine)
    set(want_32 014c)
    set(want_64 8664)
    if(NOT machine STREQUAL want_${bits})
      list(APPEND failures "${bits}-bit/EnvelopeFilter.${kind} is for machine ${machine}, not ${want_${bits}}")
    endif()
  endforeach()
endforeach()

set(readme "${unpacked}/README.txt")
if(EXISTS "${readme}")
  file(READ "${readme}" text)
  # Line ends counted in the bytes (the text as read has its carriage returns taken out); in
  # ASCII text, 0d0a and 0a cannot straddle two bytes.
  file(READ "${readme}" bytes HEX)
  string(REGEX MATCHALL "0a" line_ends "${bytes}")
  string(REGEX MATCHALL "0d0a" windows_line_ends "${bytes}")
  list(LENGTH line_ends lines)
  list(LENGTH windows_line_ends windows_lines)
  if(lines EQUAL 0 OR NOT lines EQUAL windows_lines)
    list(APPEND failures "README.txt: ${windows_lines} of ${lines} line ends are Windows line ends")
  endif()
  foreach(needed "EnvelopeFilter ${VERSION}" "64-bit\\EnvelopeFilter.dll" "32-bit\\EnvelopeFilter.dll"
      "C:\\Program Files\\Common Files\\VST2" "64-bit\\EnvelopeFilter.clap"
      "32-bit\\EnvelopeFilter.clap" "C:\\Program Files\\Common Files\\CLAP")
    string(FIND "${text}" "${needed}" at)
    if(at LESS 0)
      list(APPEND failures "README.txt does not say \"${needed}\"")
    endif()
  endforeach()
  # The table: from the line after "a unit:" and a blank line to the next blank line.
  file(READ "${CMAKE_CURRENT_LIST_DIR}/../../packaging/windows-readme.txt" source)
  string(FIND "${source}" "a unit:\n\n" table_at)
  set(at -1)
  if(table_at GREATER_EQUAL 0)
    math(EXPR table_at "${table_at} + 9")
    string(SUBSTRING "${source}" ${table_at} -1 table)
    string(FIND "${table}" "\n\n" table_end)
    if(table_end GREATER 0)
      string(SUBSTRING "${table}" 0 ${table_end} table)
      string(FIND "${text}" "${table}" at)
    endif()
  endif()
  if(at LESS 0)
    list(APPEND failures "README.txt does not hold the parameters' table of windows-readme.txt")
  endif()
endif()
file(REMOVE_RECURSE "${unpacked}")

if(failures)
  string(REPLACE ";" "\n  " report "${failures}")
  message(FATAL_ERROR "${ZIP}:\n  ${report}")
endif()
message(STATUS "${ZIP}: [${entries}], the plug-ins as built, read-me complete")
