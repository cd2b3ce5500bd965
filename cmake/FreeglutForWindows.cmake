# freeglut for the Windows cross build: tools/freeglut-for-windows builds it once from one pinned
# version of Debian's freeglut source package (or finds it in its cache) and names its directory; FindGLUT is then
# pointed at its GL/glut.h and import library, and QUORVANE_GLUT_DLL and QUORVANE_GLUT_LICENSE name
# the files that go into the zip beside the program.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/freeglut-for-windows
  OUTPUT_VARIABLE freeglut_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "freeglut for Windows: ${freeglut_prefix}")
set(GLUT_INCLUDE_DIR ${freeglut_prefix}/include CACHE PATH "Where GL/glut.h is" FORCE)
set(GLUT_glut_LIBRARY_RELEASE ${freeglut_prefix}/lib/libglut.dll.a CACHE FILEPATH "The GLUT import library" FORCE)
set(QUORVANE_GLUT_DLL ${freeglut_prefix}/bin/libglut.dll)
set(QUORVANE_GLUT_LICENSE ${freeglut_prefix}/share/doc/freeglut/COPYING)
# A new script or toolchain file is another freeglut.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/freeglut-for-windows ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-x86_64.cmake)
