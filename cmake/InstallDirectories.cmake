# Run by `cmake --install`, and by cpack's staging install, before every other install rule: makes
# each directory in quorvane_install_directories (relative to the prefix) and the missing ones
# above it, up to and including the prefix, with mode 0755 whatever the umask, and lists those it
# made in quorvane_made_directories for cmake/InstallRecord.cmake. Directories that exist are left
# as they are.
cmake_policy(VERSION 3.25)
set(quorvane_made_directories "")
function(quorvane_make_directories)
  foreach(directory IN LISTS ARGN)
    cmake_path(SET path NORMALIZE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${directory}")
    cmake_path(ABSOLUTE_PATH path)
    set(missing "")
    while(NOT IS_DIRECTORY "${path}")
      list(PREPEND missing "${path}")
      cmake_path(GET path PARENT_PATH path)
    endwhile()
    foreach(path IN LISTS missing)
      file(MAKE_DIRECTORY "${path}")
      file(CHMOD "${path}" PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      list(APPEND quorvane_made_directories "${path}")
    endforeach()
  endforeach()
  set(quorvane_made_directories "${quorvane_made_directories}" PARENT_SCOPE)
endfunction()
quorvane_make_directories(${quorvane_install_directories})
