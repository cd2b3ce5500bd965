// The driver itself: that it starts the program, sees its window, types, resizes, reads and closes.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "e2e/driver.h"

namespace {
TEST(Driver, StartsTheProgramOnAPrivateDisplayAndFindsItsWindowOnScreen) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    EXPECT_GT(viewer.server.pid, 0);
    EXPECT_TRUE(isRunning(viewer));
    EXPECT_EQ(windowTitle(viewer), "Quorvane Program");
    const WindowGeometry g = windowGeometry(viewer);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    const Picture picture = readPicture(viewer);
    EXPECT_EQ(picture.width, g.width);
    EXPECT_EQ(picture.height, g.height);
    EXPECT_FALSE(allBlack(picture));
}

TEST(Driver, ParsesKeyWords) {
    EXPECT_EQ(parseKeys("Nb"), (std::vector<Keysym>{'N', 'b'}));
    EXPECT_EQ(parseKeys("Right*3"), (std::vector<Keysym>{XK_Right, XK_Right, XK_Right}));
    EXPECT_EQ(parseKeys(std::vector<std::string>{"PageUp", "Next", "xX*2"}),
              (std::vector<Keysym>{XK_Page_Up, XK_Page_Down, 'x', 'X', 'x', 'X'}));
    EXPECT_EQ(parseKeys("space"), (std::vector<Keysym>{XK_space}));
    EXPECT_EQ(parseKeys("F1"), (std::vector<Keysym>{XK_F1}));
    std::string error;
    EXPECT_TRUE(parseKeys(std::vector<std::string>{"N*x"}, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(Driver, KeysChangeThePictureAndTheProgramDrawsAgainAfterEach) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const Picture start = readPicture(viewer);
    ASSERT_TRUE(pressKeys(viewer, parseKeys("N")));
    ASSERT_TRUE(waitUntilDrawn(viewer));
    const Picture turned = readPicture(viewer);
    EXPECT_FALSE(samePicture(start, turned));
    ASSERT_TRUE(pressKeys(viewer, parseKeys("n")));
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
    EXPECT_EQ(capturedStdout(viewer), "");
    EXPECT_EQ(capturedStderr(viewer), "");
}

TEST(Driver, RunsWithALaunchPrefixAndWithoutADisplay) {
    ViewerOptions options;
    options.launchPrefix = {"env", "QUORVANE_E2E_PREFIXED=1"};
    options.startDisplay = false;
    options.unsetEnvironment = {"DISPLAY"};
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const ExitStatus status = waitForExit(viewer);
    EXPECT_TRUE(status.ended) << describe(status);
    EXPECT_FALSE(capturedStderr(viewer).empty());
}
}  // namespace
