# The directories that `cmake --install` puts quorvane's files in, and the install rule that runs
# before all others. Every directory an install makes is 0755 whatever the umask of whoever
# installs: those that install(DIRECTORY) copies by CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS,
# and each destination with the ones above it by cmake/InstallDirectories.cmake (CMake would make
# those with the umask). A new destination goes in quorvane_install_directories; the install stops
# when a file lands anywhere else. cmake/InstallRecord.cmake, the last rule, writes the record.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The menu icon at each size that tools/gallery makes, hicolor/SIZExSIZE/apps/quorvane.png under
# docs/icons: each is installed by that name, so that nothing else in the folder is.
file(GLOB quorvane_icons RELATIVE ${PROJECT_SOURCE_DIR}/docs/icons
  ${PROJECT_SOURCE_DIR}/docs/icons/hicolor/*/apps/quorvane.png)
set(icon_directories ${quorvane_icons})
list(TRANSFORM icon_directories REPLACE "/quorvane\\.png$" "")
list(TRANSFORM icon_directories PREPEND ${CMAKE_INSTALL_DATADIR}/icons/)
set(quorvane_install_directories ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}
  ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo ${icon_directories})
set(quorvane_record_directory ${CMAKE_INSTALL_DATADIR}/quorvane)

install(CODE "set(quorvane_install_directories \"${quorvane_install_directories}\")
  set(quorvane_record_directory \"${quorvane_record_directory}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallDirectories.cmake)
