# The release archive for Windows users: EnvelopeFilter-VERSION-windows.zip, holding
# 32-bit/EnvelopeFilter.dll, 64-bit/EnvelopeFilter.dll, the CLAP plug-ins 32-bit/EnvelopeFilter.clap
# and 64-bit/EnvelopeFilter.clap, README.txt (windows-readme.txt with the version filled in and
# Windows line ends) and LICENSE.txt (the project's licence, Windows line ends). The plug-ins go
# in as built and tested, stripped of their symbols and debug sections with each build's own
# strip (the code is the same: tests/windows/release_zip_test.cmake checks it).
#
#   cmake -DWIN32_BUILD=build-win -DWIN64_BUILD=build-win64 -DOUT_DIR=build-win64 \
#         -P packaging/windows_zip.cmake
#
# The version is the project's, read from the 64-bit build's cache.
cmake_policy(VERSION 3.20)
foreach(variable WIN32_BUILD WIN64_BUILD OUT_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows_zip.cmake needs -D${variable}=...")
  endif()
endforeach()

# The value of NAME in BUILD's cache, into VARIABLE; a build without it stops the script.
function(cache_value build name variable)
  file(STRINGS "${build}/CMakeCache.txt" line REGEX "^${name}:")
  string(REGEX REPLACE "^[^=]*=" "" value "${line}")
  if(value STREQUAL "")
    message(FATAL_ERROR "no ${name} in ${build}/CMakeCache.txt")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

cache_value("${WIN64_BUILD}" CMAKE_PROJECT_VERSION VERSION)

set(name "EnvelopeFilter-${VERSION}-windows")
set(stage "${OUT_DIR}/${name}")
file(REMOVE_RECURSE "${stage}")
foreach(bits 32 64)
  set(dll "${WIN${bits}_BUILD}/EnvelopeFilter.dll")
  if(NOT EXISTS "${dll}")
    message(FATAL_ERROR "no ${dll}: build the ${bits}-bit Windows DLL first")
  endif()
  set(clap "${WIN${bits}_BUILD}/lib/clap/EnvelopeFilter.clap")
  if(NOT EXISTS "${clap}")
    message(FATAL_ERROR "no ${clap}: build the ${bits}-bit CLAP plug-in first")
  endif()
  cache_value("${WIN${bits}_BUILD}" CMAKE_STRIP strip)
  file(MAKE_DIRECTORY "${stage}/${bits}-bit")
  foreach(plugin "${dll}" "${clap}")
    get_filename_component(file "${plugin}" NAME)
    execute_process(COMMAND "${strip}" --strip-all -o "${stage}/${bits}-bit/${file}" "${plugin}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "stripping ${plugin} failed")
    endif()
  endforeach()
endforeach()
# The read-me's title underlined to its length, whatever the version's.
set(TITLE "EnvelopeFilter ${VERSION} for Windows")
string(LENGTH "${TITLE}" title_length)
string(REPEAT "=" ${title_length} TITLE_UNDERLINE)
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt" "${stage}/README.txt" @ONLY
  NEWLINE_STYLE CRLF)
configure_file("${CMAKE_CURRENT_LIST_DIR}/../LICENSE" "${stage}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)

# Entries relative to the stage, so that the archive holds the six paths and nothing above.
set(archive "${OUT_DIR}/${name}.zip")
file(REMOVE "${archive}")
get_filename_component(archive "${archive}" ABSOLUTE)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${archive}" --format=zip
          32-bit/EnvelopeFilter.dll 64-bit/EnvelopeFilter.dll
          32-bit/EnvelopeFilter.clap 64-bit/EnvelopeFilter.clap README.txt LICENSE.txt
  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "making ${archive} failed")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "made ${archive}")
