# Run by cpack on the zip it made: writes it again with Info-ZIP's zip from the same staged files,
# so that two builds of one commit give the same bytes. cpack takes the files in the order the file
# system lists them and records each file's access and change times; here the members are sorted,
# every file is dated SOURCE_DATE_EPOCH (set by cmake/CPackProjectConfig.cmake) and no extra time
# fields are stored (-X). A member's DOS time is local time, so zip runs with TZ=UTC.
find_program(ZIP zip)
if(NOT ZIP)
  message(FATAL_ERROR "The zip cannot be made the same on every build: Info-ZIP's zip is missing. "
    "Install the Debian package zip (as root: apt-get install zip) and run cpack again.")
endif()
get_filename_component(staged_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
file(GLOB_RECURSE members RELATIVE "${staged_parent}" "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT members)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE "${package}.new")
  execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" -- ${members}
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D "${package}.new" -- ${members}
    WORKING_DIRECTORY "${staged_parent}" COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME "${package}.new" "${package}")
endforeach()
