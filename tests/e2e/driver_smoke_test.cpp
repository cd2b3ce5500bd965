// The driver itself: that it starts the program, sees its window, types, resizes, reads and closes,
// keeps the frames' times from the window's creation on, and that its waits give up at once, saying
// why, when the program or the X server has ended.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"

namespace {
TEST(Driver, StartsTheProgramOnAPrivateDisplayAndFindsItsWindowOnScreen) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    EXPECT_GT(viewer.server.pid, 0);
    EXPECT_TRUE(isRunning(viewer));
    EXPECT_EQ(windowTitle(viewer), model::windowTitle);
    const WindowGeometry g = windowGeometry(viewer);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    const Picture picture = readPicture(viewer);
    EXPECT_EQ(picture.width, g.width);
    EXPECT_EQ(picture.height, g.height);
    EXPECT_FALSE(allBlack(picture));
    EXPECT_EQ(viewer.firstFrame.width, model::windowWidth)
        << "the first frame is read whole, also off the screen";
    EXPECT_FALSE(allBlack(viewer.firstFrame));
}

TEST(Driver, KeysChangeThePictureAndTheProgramDrawsAgainAfterEach) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const Picture start = readPicture(viewer);
    // freeglut reports every key pressed here to the program, Shift too, and it draws again for each.
    ASSERT_TRUE(typeKeys(viewer, {XK_N}, [](Keysym) { return true; })) << viewer.waitFailure;
    const Picture turned = readPicture(viewer);
    EXPECT_FALSE(samePicture(start, turned));
    ASSERT_TRUE(pressKeys(viewer, {XK_n}));
    const Picture back = waitForPicture(viewer, [&](const Picture& p) { return samePicture(p, start); });
    EXPECT_TRUE(samePicture(back, start));
}

TEST(Driver, ResizesTheWindowAndReadsItAtItsNewSize) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    ASSERT_TRUE(resizeWindow(viewer, 300, 200));
    const Picture picture = readPicture(viewer);
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 200);
    EXPECT_FALSE(allBlack(picture));
}

TEST(Driver, ClosesTheWindowAndCollectsTheExitStatusAndOutput) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    ASSERT_TRUE(closeWindow(viewer));
    const ExitStatus status = waitForExit(viewer);
    EXPECT_TRUE(status.ended) << describe(status);
    EXPECT_TRUE(status.exited) << describe(status);
    EXPECT_FALSE(endedUnexpectedly(viewer));
    EXPECT_EQ(capturedStdout(viewer), "");
    EXPECT_EQ(capturedStderr(viewer), "");
}

TEST(Driver, RunsWithALaunchPrefixAndWithoutADisplay) {
    ViewerOptions options;
    options.launchPrefix = {"env", "QUORVANE_E2E_PREFIXED=1"};
    options.startDisplay = false;
    options.unsetEnvironment = {"DISPLAY"};
    options.expectEnd = true;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const ExitStatus status = waitForExit(viewer);
    EXPECT_TRUE(status.ended) << describe(status);
    EXPECT_FALSE(endedUnexpectedly(viewer));
    EXPECT_FALSE(capturedStderr(viewer).empty());
}

// Each stream's capture ends at its last whole write within the bound: a write that would cross it
// fails whole. Writes of 4096 bytes fill it exactly; of 1000 bytes, to the last multiple of 1000.
TEST(Driver, KeepsEachOutputStreamUpToItsBoundAndNoMore) {
    ViewerOptions options;
    options.program = "sh";
    options.arguments = {"-c",
                         "dd if=/dev/zero bs=4096 count=512 status=none 2>/dev/null; "
                         "dd if=/dev/zero bs=1000 count=2000 status=none >&2 2>/dev/null; exit 0"};
    options.startDisplay = false;
    options.expectEnd = true;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const ExitStatus status = waitForExit(viewer);
    EXPECT_TRUE(status.exited && status.code == 0) << describe(status);
    const std::string output = capturedStdout(viewer), errors = capturedStderr(viewer);
    EXPECT_EQ(output.size(), capturedOutputBound);
    EXPECT_EQ(errors.size(), capturedOutputBound / 1000 * 1000);
    EXPECT_EQ(output.find_first_not_of('\0'), std::string::npos) << "not what the program wrote";
    EXPECT_EQ(errors.find_first_not_of('\0'), std::string::npos) << "not what the program wrote";
}

// The first frames may be black: the server shows the new window before the program's first swap.
TEST(Driver, WatchesTheWindowFromItsCreationAndKeepsEachFramesTime) {
    ViewerOptions options;
    options.waitForWindow = false;
    options.watchFromCreation = true;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    ASSERT_TRUE(waitForFirstFrame(viewer)) << viewer.waitFailure;
    EXPECT_GE(frameTimes(viewer).front(), viewer.startedAt);
    EXPECT_EQ(windowTitle(viewer), model::windowTitle);
    const Picture start = viewer.firstFrame;
    EXPECT_EQ(start.width, model::windowWidth)
        << "the window is read whole, also where it lies off the screen";
    EXPECT_EQ(start.height, model::windowHeight);
    EXPECT_FALSE(allBlack(start)) << viewer.waitFailure;

    ASSERT_TRUE(pressKeys(viewer, {XK_N}));
    const ActionMark pressed = lastAction(viewer);
    const Picture turned = waitForPicture(viewer, [&](const Picture& p) { return !samePicture(p, start); });
    EXPECT_FALSE(samePicture(turned, start)) << viewer.waitFailure;
    // The picture may show the new frame before its damage report has been taken in.
    ASSERT_TRUE(waitForFrames(viewer, pressed.framesBefore + 1, options.timeoutSeconds))
        << viewer.waitFailure;
    const std::vector<std::chrono::steady_clock::time_point>& times = frameTimes(viewer);
    ASSERT_GT(times.size(), pressed.framesBefore);
    EXPECT_GE(times[pressed.framesBefore], pressed.sentAt);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

// The driver's requests may fail (a window gone); the error is its connection's, so neither the
// process's own X error handler nor another Viewer hears of it.
int processWideXErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++processWideXErrors;
    return 0;
}

TEST(Driver, KeepsItsXErrorsOnItsOwnConnection) {
    XSetErrorHandler(countXError);
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    Viewer other;
    ASSERT_TRUE(other.ok()) << other.failure;
    const unsigned long found = viewer.window;
    viewer.window = found + 0x100000;  // no window of the server's has this id
    EXPECT_FALSE(closeWindow(viewer));
    EXPECT_EQ(processWideXErrors, 0);
    EXPECT_TRUE(closeWindow(other));
    viewer.window = found;
    EXPECT_TRUE(closeWindow(viewer));
    XSetErrorHandler(nullptr);
}

struct StartFailure {
    const char* name;
    std::string program;  // empty: the usual one
    std::string windowTitle;
    std::string reason;  // what Viewer::failure must say
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

const StartFailure startFailures[] = {
    {"ProgramEndsSuccessfully", "true", model::windowTitle, "the viewer ended: exit status 0"},
    {"ProgramCannotRun", "/nonexistent/quorvane", model::windowTitle, "the viewer ended: exit status 127"},
    // Its output is cut at the bound, where its writes fail: it ends, having filled no memory.
    {"ProgramNeverStopsWriting", "yes", model::windowTitle, "the viewer ended: exit status 1"},
    {"WindowHasAnotherTitle", "", std::string(model::windowTitle) + "m",
     "the program's window is titled \"" + std::string(model::windowTitle) + "\", not \"" +
         model::windowTitle + "m\""},
};

class DriverStart : public ::testing::TestWithParam<StartFailure> {};

// With the default timeout: only an early end of the wait can give these reasons.
TEST_P(DriverStart, GivesUpOnTheWindowAtOnceAndSaysWhy) {
    ViewerOptions options;
    if (!GetParam().program.empty()) {
        options.program = GetParam().program;
    }
    options.windowTitle = GetParam().windowTitle;
    Viewer viewer(options);
    EXPECT_FALSE(viewer.ok());
    EXPECT_NE(viewer.failure.find(GetParam().reason), std::string::npos) << viewer.failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverStart, ::testing::ValuesIn(startFailures),
                         [](const auto& test) { return std::string(test.param.name); });

// Each wait on the program, and the reason it must give once the program or its server is gone.
struct EndedCase {
    const char* name;
    bool killServer;  // else the program
    const char* reason;
};

void PrintTo(const EndedCase& c, std::ostream* os) { *os << c.name; }

const EndedCase endedCases[] = {
    {"ProgramKilled", false, "the viewer ended: killed by signal 9"},
    {"ServerKilled", true, "the X server ended"},
};

class DriverWaits : public ::testing::TestWithParam<EndedCase> {};

TEST_P(DriverWaits, GiveUpAtOnceWhenTheProgramOrTheServerHasEndedAndSayWhy) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const pid_t victim = GetParam().killServer ? viewer.server.pid : viewer.pid;
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(victim), &info, WEXITED | WNOWAIT), 0);
    ASSERT_TRUE(pressKeys(viewer, {XK_N}) || GetParam().killServer);

    const std::string reason = GetParam().reason;
    EXPECT_FALSE(waitUntilDrawn(viewer));
    EXPECT_NE(viewer.waitFailure.find(reason), std::string::npos) << viewer.waitFailure;
    EXPECT_FALSE(waitForFrames(viewer, frameTimes(viewer).size() + 1, viewer.options.timeoutSeconds));
    EXPECT_NE(viewer.waitFailure.find(reason), std::string::npos) << viewer.waitFailure;
    waitForPicture(viewer, [](const Picture&) { return false; });
    EXPECT_NE(viewer.waitFailure.find(reason), std::string::npos) << viewer.waitFailure;
    EXPECT_FALSE(resizeWindow(viewer, 300, 200));
    EXPECT_TRUE(viewer.waitFailure.empty() || viewer.waitFailure.find(reason) != std::string::npos)
        << viewer.waitFailure;
    EXPECT_TRUE(waitForExit(viewer).ended || GetParam().killServer);
    EXPECT_TRUE(endedUnexpectedly(viewer) || GetParam().killServer);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriverWaits, ::testing::ValuesIn(endedCases),
                         [](const auto& test) { return std::string(test.param.name); });
}  // namespace
