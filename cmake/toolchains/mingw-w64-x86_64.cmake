# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (packages g++-mingw-w64-x86-64-win32,
# which brings gcc and binutils): the win32 thread model, so that no winpthread DLL is needed. Headers
# and libraries come from the MinGW-w64 tree only; programs (the build's tools) from the host.
# Limits: x86_64 only; it names the Debian compilers' -win32 variants.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triplet}-g++-win32)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime (libstdc++, libgcc, and libssp of the stack protector) goes into each
# binary, so that it needs no DLL of the compiler's; no link time goes into the PE headers.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -Wl,--no-insert-timestamp")

# The host's pkg-config would offer the Linux freeglut's paths.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${triplet}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
