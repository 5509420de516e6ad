# The release archive for Windows users: EnvelopeFilter-VERSION-windows.zip, holding
# 32-bit/EnvelopeFilter.dll, 64-bit/EnvelopeFilter.dll, the CLAP plug-ins 32-bit/EnvelopeFilter.clap
# and 64-bit/EnvelopeFilter.clap, and README.txt (windows-readme.txt with the
# version filled in and Windows line ends). The plug-ins go in as built and tested.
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

file(STRINGS "${WIN64_BUILD}/CMakeCache.txt" version_line REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE "^[^=]*=" "" VERSION "${version_line}")
if(VERSION STREQUAL "")
  message(FATAL_ERROR "no project version in ${WIN64_BUILD}/CMakeCache.txt")
endif()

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
  file(COPY "${dll}" "${clap}" DESTINATION "${stage}/${bits}-bit")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt" "${stage}/README.txt" @ONLY
  NEWLINE_STYLE CRLF)

# Entries relative to the stage, so that the archive holds the five paths and nothing above.
set(archive "${OUT_DIR}/${name}.zip")
file(REMOVE "${archive}")
get_filename_component(archive "${archive}" ABSOLUTE)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${archive}" --format=zip
          32-bit/EnvelopeFilter.dll 64-bit/EnvelopeFilter.dll
          32-bit/EnvelopeFilter.clap 64-bit/EnvelopeFilter.clap README.txt
  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "making ${archive} failed")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "made ${archive}")
