# quorvane_build_paths(TARGET NAME VALUE...): defines for TARGET the constants build_paths::NAME
# of harness/build_paths.h, each the path VALUE (generator expressions allowed), in a source file
# of their own that CMake writes into the build tree. On the compile line, the paths of one clone
# would make every source of TARGET miss the compiler cache in any other clone; so only this one
# small file is compiled again there.
function(quorvane_build_paths target)
  set(pairs ${ARGN})
  set(definitions "")
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND definitions "const char* const build_paths::${name} = R\"(${value})\";\n")
  endwhile()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths.cpp)
  file(GENERATE OUTPUT ${file} CONTENT
    "// Made by CMake (cmake/BuildPaths.cmake): the paths of this build tree that ${target} uses.\n#include \"harness/build_paths.h\"\n\n${definitions}")
  target_sources(${target} PRIVATE ${file})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
