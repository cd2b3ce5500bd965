// What the executable may call outside its own code, by construction: every name it imports from a
// shared library (`nm -D --undefined-only`) is one of the calls of the viewer's interface
// (harness/model/interface_calls.h) or one that the toolchain's own start-up and runtime import,
// read from quorvane_import_baseline, a program of nothing but them built with the same compiler
// and flags. Any other name fails, named: a file, socket, environment or allocator function of the
// C library, a GLUT, GL or GLU function that the interface does not name, a library's loader.
// Limit: what the libraries called do on the program's behalf is theirs; the system-call and
// memory cases watch that.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/contract/system_calls.h"
#include "harness/model/interface_calls.h"

namespace {
bool among(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The calls that the sanitizers' instrumentation puts into the program's own functions (a check of
// each load and store, of each use of a value), into GCC's shared sanitizer runtimes: the baseline,
// whose one function loads and stores differently, imports others of them. A sanitizer build is
// known by its baseline's importing the runtime's start.
bool instrumentationCall(const std::vector<std::string>& baseline, const std::string& name) {
    return among(baseline, "__asan_init") &&
           (name.rfind("__asan_", 0) == 0 || name.rfind("__ubsan_", 0) == 0);
}

TEST(Imports, TheExecutableImportsOnlyItsInterfacesCallsAndTheToolchainsOwn) {
    const std::vector<std::string> program = dynamicImports(build_paths::nm, build_paths::viewerProgram);
    const std::vector<std::string> baseline = dynamicImports(build_paths::nm, build_paths::importBaseline);
    ASSERT_TRUE(among(program, "glutMainLoop")) << "nm read no imports of " << build_paths::viewerProgram;
    ASSERT_FALSE(baseline.empty()) << "nm read no imports of " << build_paths::importBaseline;
    for (const std::string& name : program) {
        EXPECT_TRUE(model::isInterfaceCall(name, false) || among(baseline, name) ||
                    instrumentationCall(baseline, name))
            << "the program imports " << name << ", which is neither a call of its interface "
            << "(harness/model/interface_calls.h) nor one of the toolchain's own (the imports of "
            << build_paths::importBaseline << ")";
    }
}

// The reverse, which keeps the list true: every GLUT, GL and GLU call the list names, the program
// imports (exit and the exit-taking entry points only where GLUT's header routes to them).
TEST(Imports, TheExecutableImportsEveryGlutGlAndGluCallItsInterfaceNames) {
    const std::vector<std::string> program = dynamicImports(build_paths::nm, build_paths::viewerProgram);
    const bool exitTaking = among(program, "__glutInitWithExit");
    for (const model::InterfaceCall& call : model::interfaceCalls) {
        const std::string name = call.name;
        const bool plainOrExitTaking = name == "glutInit" || name == "glutCreateWindow";
        const bool exitOnly = name == "exit" || name.rfind("__glut", 0) == 0;
        if ((exitOnly && !exitTaking) || (plainOrExitTaking && exitTaking)) {
            continue;
        }
        EXPECT_TRUE(among(program, name))
            << "the program does not import " << name << " (" << call.role << ")";
    }
}
}  // namespace
