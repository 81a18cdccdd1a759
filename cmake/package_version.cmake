# The version of the .deb: the program's own version, and in a git work tree
# "+git<commits>.<hash>" after it, so that every commit of a branch packages
# newer than the one before in dpkg's ordering (the count is compared as a
# number; "+" sorts after the end of the plain version). A tree without git,
# or one that is only a folder inside another repository (an unpacked
# export), packages as the plain version.
#
# As a script: cmake -DSOURCE_DIR=<dir> -DBASE_VERSION=<version>
#   -P package_version.cmake prints the version.

# Sets `out_var` to the version, `out_var`_COMMIT to the commit's short hash,
# `out_var`_COMMIT_DATE to its date as a Debian changelog writes it, and
# `out_var`_GIT_FILES to the git files that a commit or a checkout changes
# (all three empty without git).
function(velvane_package_version source_dir base out_var)
  set(version "${base}")
  set(commit "")
  set(date "")
  set(watched "")
  find_program(VELVANE_GIT git)
  if(VELVANE_GIT)
    execute_process(COMMAND ${VELVANE_GIT} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE failed
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${source_dir}" source_real)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
    endif()
    if(NOT failed AND top STREQUAL source_real)
      execute_process(COMMAND ${VELVANE_GIT} rev-list --count HEAD
                      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE count_failed
                      OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      execute_process(COMMAND ${VELVANE_GIT} rev-parse --short HEAD
                      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE hash_failed
                      OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      # In the C locale, as RFC 5322 spells day and month names.
      execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                              ${VELVANE_GIT} log -1 --format=%cd
                              "--date=format:%a, %d %b %Y %H:%M:%S %z"
                      WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE date_failed
                      OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT count_failed AND NOT hash_failed AND NOT date_failed
         AND commits MATCHES "^[0-9]+$" AND hash MATCHES "^[0-9a-f]+$")
        set(version "${base}+git${commits}.${hash}")
        set(commit "${hash}")
        set(date "${commit_date}")
      endif()
      # HEAD moves on a checkout, its log on every commit.
      foreach(name HEAD logs/HEAD)
        execute_process(COMMAND ${VELVANE_GIT} rev-parse --path-format=absolute --git-path ${name}
                        WORKING_DIRECTORY ${source_dir}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(path AND EXISTS "${path}")
          list(APPEND watched "${path}")
        endif()
      endforeach()
    endif()
  endif()
  set(${out_var} "${version}" PARENT_SCOPE)
  set(${out_var}_COMMIT "${commit}" PARENT_SCOPE)
  set(${out_var}_COMMIT_DATE "${date}" PARENT_SCOPE)
  set(${out_var}_GIT_FILES "${watched}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velvane_package_version("${SOURCE_DIR}" "${BASE_VERSION}" version)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
endif()
