# The Debian package that `cpack` builds from the install tree, and the documents that go with the
# program there and in `cmake --install`: the licence in Debian's copyright format and the Debian
# changelog. The package's dependencies are read off the binary by dpkg-shlibdeps;
# cmake/CPackProjectConfig.cmake stops cpack when they cannot be, and dates the package from the
# last commit, so that one commit always gives the same .deb. lintian --pedantic finds nothing in
# it, so it needs no lintian overrides.
include(GNUInstallDirs)

# cmake/CPackProjectConfig.cmake stops root from packaging in another user's build tree.
set(CPACK_QUORVANE_BINARY_DIR ${PROJECT_BINARY_DIR})

# The Debian parts below are Linux's: Windows gets a zip instead (cmake/WindowsPackaging.cmake),
# and other systems no package.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackaging.cmake)
endif()
if(NOT LINUX)
  return()
endif()

# No real address or home exists yet; .invalid names can never reach anyone by mistake.
set(QUORVANE_CONTACT "The quorvane authors <quorvane@users.noreply.invalid>")
set(QUORVANE_HOMEPAGE "https://quorvane.invalid/")

# The binary as Debian ships binaries, when the install strips (cpack, `cmake --install --strip`):
# without symbols and without the compilers' .comment and .note sections.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quorvane>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The copyright file carries LICENSE's permission text, indented as the format has it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission" permission_start)
string(SUBSTRING "${licence}" ${permission_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " QUORVANE_LICENSE_TEXT " ${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in copyright @ONLY)

find_program(GZIP gzip REQUIRED)
set(changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
add_custom_command(OUTPUT changelog.gz
  COMMAND ${GZIP} -9 -n -c ${changelog} > changelog.gz
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The quorvane authors")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive viewer of the three coordinate axes")
set(CPACK_PACKAGE_DESCRIPTION "quorvane opens one window and draws the x, y and z axes in perspective,
in green, red and blue, their positive halves solid and their negative halves
dotted. The keyboard turns the axes in fine and coarse steps, moves them along
their own axes, moves the camera eye and resets the view.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUORVANE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebStagedTree.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebPackageFile.cmake)
set(CPACK_QUORVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_QUORVANE_PACKAGE_TOOLS dpkg-shlibdeps file)
include(CPack)
