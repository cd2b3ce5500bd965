# Debian's hardening in every build: position-independent executables and, where the linker is
# ELF's, full RELRO with bind-now; where the code is optimised and not sanitized, also the stack
# protector and fortified C library calls (fortify needs optimisation, and the sanitizers bring
# checks of their own).
# The builds without debug information record no source or build path, so that two build trees
# of the same sources make the same binary.
# The Debian package's build (QUORVANE_DEBIAN_PACKAGE, cmake/Packaging.cmake) takes all of these
# from dpkg-buildflags instead, and none from here.
if(QUORVANE_DEBIAN_PACKAGE)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# MSVC protects the stack by default (/GS) and takes none of these flags. MinGW's runtime of the
# stack protector and of fortified calls is libssp, which only the flag at link time brings in.
set(optimised_config $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
if(NOT QUORVANE_SANITIZE AND NOT MSVC)
  add_compile_options($<${optimised_config}:-fstack-protector-strong> $<${optimised_config}:-D_FORTIFY_SOURCE=2>)
  if(MINGW)
    add_link_options($<${optimised_config}:-fstack-protector-strong>)
  endif()
endif()
if(NOT MSVC)
  add_compile_options(
    $<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
    $<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
endif()
