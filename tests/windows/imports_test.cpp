// What the Windows program may call outside its own code, by construction: every name in its
// import tables (MinGW's `objdump -p`) is a call of the viewer's interface, one of its error path's
// (harness/model/interface_calls.h), or one that the toolchain's start-up and its statically
// linked runtime import, read from the Windows quorvane_import_baseline, built with the same
// compiler and flags. Any other name fails, named with its DLL. Limit: MinGW's C runtime itself
// imports the allocator (malloc, calloc, free) and files (_open, _write), so here, unlike on
// Linux, the list is no proof against the program's own allocations or writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/contract/system_calls.h"
#include "harness/model/interface_calls.h"

namespace {
std::string nameOf(const std::string& import) { return import.substr(import.find('!') + 1); }

TEST(WindowsImports, TheProgramImportsOnlyItsInterfacesCallsAndTheToolchainsOwn) {
    const std::vector<std::string> program =
        windowsImports(build_paths::mingwObjdump, build_paths::windowsProgram);
    const std::vector<std::string> baseline =
        windowsImports(build_paths::mingwObjdump, build_paths::windowsImportBaseline);
    ASSERT_TRUE(std::any_of(program.begin(), program.end(),
                            [](const std::string& i) { return nameOf(i) == "glutMainLoop"; }))
        << "objdump read no imports of " << build_paths::windowsProgram;
    ASSERT_FALSE(baseline.empty()) << "objdump read no imports of " << build_paths::windowsImportBaseline;
    for (const std::string& import : program) {
        const bool toolchains = std::find(baseline.begin(), baseline.end(), import) != baseline.end();
        EXPECT_TRUE(model::isInterfaceCall(nameOf(import), true) || toolchains)
            << "the program imports " << import << ", which is neither a call of its interface or its "
            << "error path (harness/model/interface_calls.h) nor one of the toolchain's own (the imports of "
            << build_paths::windowsImportBaseline << ")";
    }
}
}  // namespace
