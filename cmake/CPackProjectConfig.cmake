# Read by cpack before it builds the Debian package or the Windows zip. It stops when a tool in
# CPACK_QUORVANE_PACKAGE_TOOLS is missing: without dpkg-shlibdeps, and file(1) that it needs, the
# package would quietly have no Depends line. It dates the package's files and members from
# SOURCE_DATE_EPOCH: the caller's, else the last commit's time, else (outside a git checkout) the
# date of the Debian changelog's latest entry.
if(CPACK_GENERATOR MATCHES "^(DEB|ZIP)$")
  foreach(tool IN LISTS CPACK_QUORVANE_PACKAGE_TOOLS)
    find_program(tool_path_${tool} ${tool} NO_CACHE)
    if(NOT tool_path_${tool})
      message(FATAL_ERROR "The Debian package cannot be built: '${tool}' is missing. The package "
        "needs dpkg-shlibdeps and file to read its Depends line off the binary. Install the Debian "
        "packages dpkg-dev and file (as root: apt-get install dpkg-dev file) and run cpack again.")
    endif()
  endforeach()

  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C "${CPACK_QUORVANE_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      execute_process(COMMAND dpkg-parsechangelog -l "${CPACK_QUORVANE_SOURCE_DIR}/cmake/debian/changelog" -S Timestamp
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
