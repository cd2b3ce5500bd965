// The built program under valgrind's memcheck for a whole session on a private X server: start, a
// few hundred mixed keys (every bound one among them), a resize and closing the window, then
// memcheck's verdict at exit. Errors and definitely lost memory count unless the checked-in
// suppressions (Mesa, X, GLUT) name them. Limit: slow by nature, so the session is kept short and
// its waits are long; they end at once when the program ends or its window is not the one expected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"
#include "harness/typing/glut_keys.h"

namespace {
// memcheck's exit status when it found errors: nothing the program returns by itself.
constexpr int memcheckErrorStatus = 99;

// Keys the viewer binds nothing to.
std::vector<Keysym> unboundKeys() {
    return typedKeys(
        std::vector<std::string>{"F1", "Home", "End", "Insert", "Escape", "space", "Tab", "09aq+"});
}

// Every key the viewer model binds, five times over (so both cases of every letter, the arrow and
// page keys and the resets in between), then enough "l" to reach the eye's floor, the keys bound to
// nothing, and more turns, moves and a reset: some 330 keys.
std::vector<Keysym> mixedKeys() {
    std::vector<Keysym> keys;
    for (int round = 0; round < 5; ++round) {
        for (const model::KeyRule& rule : model::keyRules) {
            keys.push_back(keysymFor(rule.key));
        }
    }
    for (const std::vector<Keysym>& more :
         {typedKeys(pressesUntil(model::eyeLoweringKey(), model::eyeBelowItsFloor, 5)), unboundKeys(),
          typedKeys(std::vector<std::string>{"XYZ*20", "JK*10", "O", "NBl*3", "Right*20"})}) {
        keys.insert(keys.end(), more.begin(), more.end());
    }
    return keys;
}

// The names in this process's environment that choose or tune the GL and Vulkan drivers (Mesa's
// loader override, Gallium's and llvmpipe's settings, GLVND's vendor choice, a Vulkan ICD).
std::vector<std::string> driverEnvironmentNames() {
    const std::string prefixes[] = {"MESA_",  "LIBGL_", "GALLIUM_", "LP_",  "SOFTPIPE_", "__GLX_",
                                    "__EGL_", "VK_",    "ZINK_",    "EGL_", "GBM_"};
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (std::any_of(std::begin(prefixes), std::end(prefixes),
                        [&](const std::string& prefix) { return name.rfind(prefix, 0) == 0; })) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(Memcheck, AWholeSessionHasNoErrorAndLosesNoMemoryOfOurs) {
    const std::vector<Keysym> keys = mixedKeys();
    ASSERT_FALSE(keys.empty());
    ASSERT_EQ(std::count(keys.begin(), keys.end(), Keysym{0}), 0) << "a bound key without a keysym";
    for (const Keysym key : unboundKeys()) {
        const std::optional<model::Key> glutKey = glutKeyFor(key);
        ASSERT_TRUE(!glutKey || model::ruleFor(*glutKey) == nullptr)
            << model::describe(*glutKey) << " is bound";
    }

    ViewerOptions options;
    options.launchPrefix = {
        build_paths::valgrind,
        "--tool=memcheck",
        "--error-exitcode=" + std::to_string(memcheckErrorStatus),
        "--leak-check=full",
        "--show-leak-kinds=definite,indirect",
        "--errors-for-leak-kinds=definite",
        "--keep-debuginfo=yes",  // Mesa unloads its driver before the leak check; its names must stay
        "--num-callers=40",
        "--gen-suppressions=all",
        "--vgdb=no",  // no gdbserver, whose vgdb-pipe-* FIFOs an interrupted run leaves in /tmp
        std::string("--suppressions=") + build_paths::valgrindSuppressions,
    };
    // Mesa's plain software rasteriser (under memcheck it takes about half the time llvmpipe does),
    // and nothing else of the caller's GL driver environment: the suppressions are for this driver.
    options.unsetEnvironment = driverEnvironmentNames();
    options.setEnvironment = {{"GALLIUM_DRIVER", "softpipe"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    options.timeoutSeconds = 600;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;

    // The program takes its events in order: the frame at the new size follows every key.
    ASSERT_TRUE(pressKeys(viewer, keys));
    ASSERT_TRUE(resizeWindow(viewer, 900, 500)) << "not resized and drawn: " << viewer.waitFailure << "\n"
                                                << capturedStderr(viewer);
    ASSERT_TRUE(closeWindow(viewer));
    const ExitStatus status = waitForExit(viewer);

    const std::string report = capturedStderr(viewer);
    ASSERT_TRUE(status.ended) << "still running after the window was closed\n" << report;
    const bool clean =
        status.exited && status.code == 0 && report.find("ERROR SUMMARY: 0 errors") != std::string::npos;
    EXPECT_TRUE(clean) << describe(status)
                       << (status.code == memcheckErrorStatus ? ": memcheck found errors" : "") << "\n"
                       << report;
    EXPECT_EQ(capturedStdout(viewer), "");
}
}  // namespace
