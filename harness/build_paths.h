// Where this build tree keeps the programs and files that the tests, the snapshot command and the
// benchmark run and read. CMake defines, for each target, just the ones that target is given
// (quorvane_build_paths in cmake/BuildPaths.cmake); a use of one it was not given fails to link.
#pragma once

namespace build_paths {
// The end-to-end driver (harness/driver/start.cpp, reference_run.cpp), and the failing cases' pictures.
extern const char* const viewerProgram;
extern const char* const referenceProgram;
extern const char* const referenceMemo;  // the reference's pictures kept for one run of ctest
extern const char* const failedPictures;

// The harness's own tests: the guard's probe, and the user's documents held against the model.
extern const char* const exitGuardProbe;
extern const char* const readme;
extern const char* const manualPage;
extern const char* const galleryList;
extern const char* const metainfo;

// The whole session under valgrind's memcheck.
extern const char* const valgrind;
extern const char* const valgrindSuppressions;

// The contract tests' tools: Debian's strace and apitrace, binutils' nm, coreutils' env; MinGW's objdump.
extern const char* const strace;
extern const char* const apitrace;
extern const char* const nm;
extern const char* const env;
// The program of the toolchain's start-up and runtime alone, built as the viewer is
// (cmake/ImportBaseline.cmake); the Windows one's, beside the Windows zip.
extern const char* const importBaseline;
extern const char* const windowsImportBaseline;
// libfaketime, which the time cases and the explorer preload into the program, and the guard
// preloaded before it (harness/clock/deadline_guard.cpp).
extern const char* const faketimeLibrary;
extern const char* const deadlineGuard;

// The benchmark's other programs, and the benchmark as its test runs it.
extern const char* const baselineClearProgram;
extern const char* const baselineAxesProgram;
extern const char* const frameCounterLibrary;
extern const char* const benchmarkRunner;

// The Windows zip's program, unpacked, and its Wine prefixes.
extern const char* const windowsProgram;
extern const char* const winePrefix;
extern const char* const winePrefix144Dpi;
extern const char* const winePrefixFailingStart;
extern const char* const mingwObjdump;
}  // namespace build_paths
