# quorvane_import_baseline: harness/contract/import_baseline.cpp built beside the viewer, in the same
# tree with the same compiler and flags (those of the top directory, which src/app adds nothing to,
# the sanitizers' included), and like it a window program on Windows. Its imports are the toolchain's
# own, which the import cases (tests/contract/imports_test.cpp, tests/windows/imports_test.cpp)
# allow beside the model's calls. Not installed.
add_executable(quorvane_import_baseline harness/contract/import_baseline.cpp)
set_target_properties(quorvane_import_baseline PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
if(WIN32)
  set_target_properties(quorvane_import_baseline PROPERTIES WIN32_EXECUTABLE ON)
endif()
