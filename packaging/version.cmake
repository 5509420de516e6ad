# ENVFILTER_VERSION: the version the tool, its manual page and the Debian package carry.
#
#   a release (HEAD tagged vX.Y.Z, X.Y.Z the project's version), or no git checkout   X.Y.Z
#   any other commit                                     X.Y.Z+gitYYYYMMDD.HHMMSS.SHA
#
# The date and time are the commit's, in UTC, so that a later commit's package has a higher
# version and installs over an earlier one. The configure runs again when HEAD moves.
set(ENVFILTER_VERSION "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${GIT_EXECUTABLE}" log -1 --format=%cd.%h --date=format-local:%Y%m%d.%H%M%S
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE commit_status ERROR_QUIET)
  if(commit_status EQUAL 0 AND commit MATCHES "^[0-9]+\\.[0-9]+\\.[0-9a-f]+$")
    execute_process(COMMAND "${GIT_EXECUTABLE}" tag --points-at HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE tags ERROR_QUIET)
    string(REPLACE "\n" ";" tags "${tags}")
    if(NOT "v${PROJECT_VERSION}" IN_LIST tags)
      set(ENVFILTER_VERSION "${PROJECT_VERSION}+git${commit}")
    endif()
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path HEAD --symbolic-full-name HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    string(REPLACE "\n" ";" head "${head}")
    list(GET head 0 head_file)
    get_filename_component(head_file "${head_file}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_file}")
    list(LENGTH head head_length)
    if(head_length EQUAL 2)
      # The branch's own ref file, which a commit or a pull rewrites (packed refs have none).
      list(GET head 1 branch)
      execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --git-path "${branch}"
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE branch_file
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      get_filename_component(branch_file "${branch_file}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
      if(EXISTS "${branch_file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${branch_file}")
      endif()
    endif()
  endif()
endif()
