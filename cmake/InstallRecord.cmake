# Run by `cmake --install` after every other install rule. It first checks that every file went
# into one of quorvane_install_directories, which cmake/InstallDirectories.cmake made readable.
# Then, in a real install only (cpack's staging install sets DESTDIR, and its install_manifest.txt
# lists paths it never wrote there), it leaves in PREFIX/share/quorvane the files it installed
# with their SHA-256 sums, the directories it made, and `uninstall`, which removes exactly those.
# A record already in the prefix, from an earlier install, is merged into the new one.
cmake_policy(VERSION 3.25)
# The manifest's paths are absolute; a relative prefix is taken from the working directory.
cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
cmake_path(ABSOLUTE_PATH prefix)
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  cmake_path(GET file PARENT_PATH directory)
  cmake_path(RELATIVE_PATH directory BASE_DIRECTORY "${prefix}")
  if(NOT directory IN_LIST quorvane_install_directories)
    message(FATAL_ERROR "${file} is installed into ${directory}, which is not in "
      "quorvane_install_directories (CMakeLists.txt): its directories would follow the umask")
  endif()
endforeach()
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()

quorvane_make_directories(${quorvane_record_directory})
set(record_directory "${prefix}/${quorvane_record_directory}")
set(files_record "${record_directory}/installed-files")
set(directories_record "${record_directory}/installed-directories")

set(file_lines "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(SHA256 "${file}" sum)
  string(APPEND file_lines "${sum}  ${file}\n")
endforeach()
if(EXISTS "${files_record}")
  file(STRINGS "${files_record}" earlier_lines)
  foreach(line IN LISTS earlier_lines)
    string(SUBSTRING "${line}" 66 -1 file)
    if(NOT file IN_LIST CMAKE_INSTALL_MANIFEST_FILES)
      string(APPEND file_lines "${line}\n")
    endif()
  endforeach()
endif()

set(directories ${quorvane_made_directories})
if(EXISTS "${directories_record}")
  file(STRINGS "${directories_record}" earlier_directories)
  list(APPEND directories ${earlier_directories})
  list(REMOVE_DUPLICATES directories)
endif()
list(JOIN directories "\n" directory_lines)

# Each written beside its place and renamed into it, so that a failed write leaves the old one.
function(write_record path content mode)
  file(WRITE "${path}.new" "${content}")
  file(CHMOD "${path}.new" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ ${mode})
  file(RENAME "${path}.new" "${path}")
endfunction()
write_record("${files_record}" "${file_lines}" "")
write_record("${directories_record}" "${directory_lines}\n" "")
file(READ "${CMAKE_CURRENT_LIST_DIR}/uninstall.sh" script)
write_record("${record_directory}/uninstall" "${script}" "OWNER_EXECUTE;GROUP_EXECUTE;WORLD_EXECUTE")
message(STATUS "To remove this install, as root: sh ${record_directory}/uninstall")
