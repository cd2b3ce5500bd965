# Read by cpack before it builds the Windows zip. It stops when root runs it in a build tree or
# package directory of another user, where it would leave root's files. It dates the zip's members
# from SOURCE_DATE_EPOCH: the caller's (empty is unset), else the last commit's time, read as the
# sources' owner, else (outside a git checkout) the date of the Debian changelog's entry.
if(CPACK_GENERATOR STREQUAL "ZIP")
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(user STREQUAL "0")
    foreach(directory IN ITEMS "${CPACK_QUORVANE_BINARY_DIR}" "${CPACK_PACKAGE_DIRECTORY}")
      execute_process(COMMAND stat -c "%u %U" -- "${directory}" OUTPUT_VARIABLE owner
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(owner MATCHES "^([0-9]+) (.*)$" AND NOT CMAKE_MATCH_1 STREQUAL "0")
        # sudo takes a user without a name as #UID.
        set(name "${CMAKE_MATCH_2}")
        if(name STREQUAL "UNKNOWN")
          set(name "#${CMAKE_MATCH_1}")
        endif()
        message(FATAL_ERROR "cpack run by root in ${directory}, which belongs to ${name}, would leave "
          "root's files there: run it as that user (sudo -u '${name}' cpack).")
      endif()
    endforeach()
  endif()

  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "" AND NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds since "
      "1970: set it to one, or unset it to date the package from the last commit.")
  endif()
  if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    # Git reads a repository only as its owner (or with the owner's trust): root reads it as them.
    set(as_owner "")
    execute_process(COMMAND stat -c "%u %g" -- "${CPACK_QUORVANE_SOURCE_DIR}" OUTPUT_VARIABLE owner
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(user STREQUAL "0" AND owner MATCHES "^([0-9]+) ([0-9]+)$" AND NOT CMAKE_MATCH_1 STREQUAL "0")
      set(as_owner setpriv --reuid=${CMAKE_MATCH_1} --regid=${CMAKE_MATCH_2} --clear-groups)
    endif()
    execute_process(COMMAND ${as_owner} git -C "${CPACK_QUORVANE_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_QUORVANE_SOURCE_DIR}/debian/changelog" -S Timestamp
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
