// What the program must never do over a whole session of every key with every modifier: print,
// write or create a file or directory (in its HOME, its working folder or anywhere), or connect to
// anything but its X server. That its executable calls no environment, file or socket function of
// its own, imports_test.cpp holds by construction.
//
// The libraries the program runs on are left aside where the work is theirs: the dynamic loader,
// Mesa and Xlib open files to read them (libraries, Mesa's drirc and /sys files, ~/.Xauthority),
// which writes nothing; Xlib's connection to the X server is the program's one connection; GLUT,
// Xlib and Mesa read their own environment variables (DISPLAY, Mesa's settings). Mesa's shader
// cache, which would write under HOME, is switched off (MESA_SHADER_CACHE_DISABLE=true): it is
// Mesa's, not the program's, and a user who keeps it gets Mesa's files, not the program's.
// Limit: where strace cannot trace a process at all (qemu-user, which does not emulate ptrace), the
// session's case skips, saying so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/contract/outside_x.h"
#include "harness/contract/system_calls.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"

namespace {
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

// Whether strace can trace a process here at all, tried on env running true; `status` gets
// strace's. qemu-user does not emulate ptrace (PTRACE_TRACEME fails), so in a system of another
// architecture strace ends at once, having traced nothing.
bool straceCanTrace(int& status) {
    commandOutput({build_paths::strace, "-o", "/dev/null", build_paths::env, "true"}, status);
    return status == 0;
}

struct Scratch {
    explicit Scratch(const char* name) : path(makeScratchDirectory(name)) {}
    ~Scratch() { removeScratchDirectory(path); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path;
};

// The title of the reference drawing's window.
constexpr const char* referenceTitle = "Quorvane Reference";

// A session of every key with every modifier, traced, of the viewer ("") or of the reference drawing,
// which draws the same frames through the same GLUT and GL driver: `forbidden` gets the recorded
// calls that break the rule. What the reference does too is the driver's or GLUT's, not the
// viewer's: the viewer's executable imports none of the calls recorded (imports_test.cpp).
void traceSession(const std::string& program, const std::string& windowName, const Scratch& home,
                  const Scratch& work, const std::string& tracePrefix, std::vector<std::string>& forbidden) {
    ViewerOptions options;
    if (!program.empty()) {
        options.program = program;  // else the viewer the driver runs
    }
    options.windowTitle = windowName;
    // The working folder is an empty one of its own (env --chdir), and every process gets a file
    // of strace's (-ff) with the calls of recordedCalls, each descriptor with what it names (-y);
    // seccomp-bpf lets the others run untraced.
    options.launchPrefix = {build_paths::env,
                            "--chdir=" + work.path,
                            build_paths::strace,
                            "-f",
                            "-ff",
                            "-qq",
                            "-y",
                            "--seccomp-bpf",
                            "-o",
                            tracePrefix,
                            std::string("--trace=") + recordedCalls};
    options.setEnvironment = {{"HOME", home.path}, {"MESA_SHADER_CACHE_DISABLE", "true"}};
    // LeakSanitizer cannot run under ptrace; a sanitizer build's leaks are its other cases' check.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    options.setEnvironment.emplace_back(
        "ASAN_OPTIONS", std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":detect_leaks=0");
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    TitleWatch title(viewer);

    const std::size_t presses = typeEveryKeyWithEveryModifier(viewer);
    ASSERT_GT(presses, 0u) << viewer.waitFailure << "\n" << capturedStderr(viewer);
    EXPECT_EQ(title.changes(), 0) << "the title was set again";
    EXPECT_EQ(windowTitle(viewer), windowName);
    ASSERT_TRUE(closeWindow(viewer));
    const ExitStatus status = waitForExit(viewer);
    EXPECT_TRUE(status.exited && status.code == 0) << describe(status);

    EXPECT_EQ(capturedStdout(viewer), "");
    EXPECT_EQ(capturedStderr(viewer), "");
    EXPECT_EQ(joined(directoryEntries(home.path)), "") << "left in HOME";
    EXPECT_EQ(joined(directoryEntries(work.path)), "") << "left in the working folder";
    ASSERT_GT(recordedCallCount(tracePrefix), 0u) << "strace recorded nothing";
    forbidden = forbiddenCalls(tracePrefix, viewer.server.name);
}

TEST(SideEffects, EveryKeyWithEveryModifierPrintsWritesAndConnectsNothing) {
    int probe = 0;
    if (!straceCanTrace(probe)) {
        // A strace that could not be started (127) or that a signal ended (-1) did not say that it
        // cannot trace: that is a fault, not a system without ptrace.
        ASSERT_TRUE(probe > 0 && probe != 127)
            << build_paths::strace << " did not run (status " << probe << ")";
        GTEST_SKIP() << "strace cannot trace a process on this system (`strace -o /dev/null env true` "
                     << "ended with status " << probe << "; qemu-user, for one, does not emulate ptrace), "
                     << "so the program's system calls cannot be read";
    }
    const Scratch home("home"), work("work"), traces("strace"), referenceHome("home"), referenceWork("work");
    ASSERT_FALSE(home.path.empty() || work.path.empty() || traces.path.empty() ||
                 referenceHome.path.empty() || referenceWork.path.empty());
    std::vector<std::string> programs, references;
    ASSERT_NO_FATAL_FAILURE(traceSession(build_paths::referenceProgram, referenceTitle, referenceHome,
                                         referenceWork, traces.path + "/reference", references));
    ASSERT_NO_FATAL_FAILURE(
        traceSession("", model::windowTitle, home, work, traces.path + "/calls", programs));
    EXPECT_EQ(joined(callsNotAmong(programs, references)), "");
}
}  // namespace
