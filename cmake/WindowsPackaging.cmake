# The Windows zip that `cpack` builds from the install tree (preset windows): one folder with
# quorvane.exe, the GLUT DLL it imports, quorvane's licence, freeglut's licence and the README as
# README.txt, which Windows opens in Notepad (its Markdown reads as plain text); the text files
# with Windows line ends. The zip's members carry the last commit's time
# (cmake/CPackProjectConfig.cmake), its folders mode 0755, and the binaries no link time, so that
# one commit always gives the same zip.
# Limits: the DLL and freeglut's licence are the ones QUORVANE_GLUT_DLL and QUORVANE_GLUT_LICENSE
# name (cmake/FreeglutForWindows.cmake sets both); without them the zip holds neither.
set(QUORVANE_GLUT_DLL "${QUORVANE_GLUT_DLL}" CACHE FILEPATH "The GLUT DLL that goes into the zip")
set(QUORVANE_GLUT_LICENSE "${QUORVANE_GLUT_LICENSE}" CACHE FILEPATH "The GLUT DLL's licence, for the zip")

# Installs the text file SOURCE as NAME with CR LF line ends, written into the build tree when
# CMake configures (and again whenever SOURCE changes).
function(install_text_for_windows source name)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/windows-text/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${PROJECT_BINARY_DIR}/windows-text/${name} DESTINATION .)
endfunction()

if(QUORVANE_GLUT_DLL AND QUORVANE_GLUT_LICENSE)
  install(FILES ${QUORVANE_GLUT_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install_text_for_windows(${QUORVANE_GLUT_LICENSE} LICENSE-freeglut.txt)
else()
  message(WARNING "QUORVANE_GLUT_DLL or QUORVANE_GLUT_LICENSE is not set: the zip will hold no GLUT DLL")
endif()
install_text_for_windows(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
install_text_for_windows(${PROJECT_SOURCE_DIR}/README.md README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The quorvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive viewer of the three coordinate axes")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebStagedTree.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ZipMembers.cmake)
set(CPACK_QUORVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
