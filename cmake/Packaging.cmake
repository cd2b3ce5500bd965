# The documents that `cmake --install` puts beside the program on Linux: the licence in Debian's
# copyright format and the Debian changelog, both the package's own (debian/). The Debian package
# is built from debian/ by debhelper (dpkg-buildpackage), which installs those two itself, so its
# build (QUORVANE_DEBIAN_PACKAGE) leaves them out here. Windows gets a zip
# (cmake/WindowsPackaging.cmake), other systems nothing.
include(GNUInstallDirs)

# cmake/CPackProjectConfig.cmake stops root from making the zip in another user's build tree.
set(CPACK_QUORVANE_BINARY_DIR ${PROJECT_BINARY_DIR})

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackaging.cmake)
endif()
if(NOT LINUX OR QUORVANE_DEBIAN_PACKAGE)
  return()
endif()

find_program(GZIP gzip REQUIRED)
set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
add_custom_command(OUTPUT changelog.gz
  COMMAND ${GZIP} -9 -n -c ${changelog} > changelog.gz
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
