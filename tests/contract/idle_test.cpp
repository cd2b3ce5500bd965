// The program left alone, and the window it asks for, read on a connection of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "harness/contract/outside_x.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"

namespace {
// How long the program is left without input: long against any timer or animation a viewer
// might run (a frame a second, a blink), and ten times the driver's quiet time.
constexpr double idleSeconds = 10;

// After its first frames, nothing happens without input: no frame for idleSeconds (counted from X
// Damage reports; the first one to come fails at once), the same picture and the same title.
TEST(Idle, TenSecondsWithoutInputDrawNoFrameAndChangeNothing) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    TitleWatch title(viewer);
    const Picture before = readPicture(viewer);
    const std::size_t frames = frameTimes(viewer).size();

    EXPECT_FALSE(waitForFrames(viewer, frames + 1, idleSeconds)) << "a frame came without input";
    EXPECT_EQ(frameTimes(viewer).size(), frames);
    EXPECT_TRUE(isRunning(viewer)) << viewer.waitFailure;
    EXPECT_EQ(title.changes(), 0) << "the title was set again";
    EXPECT_EQ(windowTitle(viewer), model::windowTitle);
    EXPECT_TRUE(samePicture(readPicture(viewer), before)) << "the picture changed without a frame";
}

// The GLX configuration of the window's visual, which is what GLUT chose for the display mode:
// RGBA, double-buffered, at least the model's colour bits, and none of the buffers the display mode
// does not ask for.
TEST(Window, ItsFrameBufferConfigurationIsTheModelsDisplayMode) {
    Viewer viewer;
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const WindowVisual c = windowVisual(viewer);
    ASSERT_TRUE(c.glCapable) << "the window's visual " << c.visualId << " has no GLX configuration";
    EXPECT_TRUE(c.rgba);
    EXPECT_EQ(c.doubleBuffered, model::doubleBuffered);
    EXPECT_GE(c.redBits, model::leastColourBits);
    EXPECT_GE(c.greenBits, model::leastColourBits);
    EXPECT_GE(c.blueBits, model::leastColourBits);
    EXPECT_EQ(c.alphaBits, model::alphaBits) << "destination alpha";
    EXPECT_EQ(c.depthBits, model::depthBits) << "a depth buffer";
    EXPECT_EQ(c.stencilBits, model::stencilBits) << "a stencil buffer";
    for (const int bits : {c.accumRedBits, c.accumGreenBits, c.accumBlueBits, c.accumAlphaBits}) {
        EXPECT_EQ(bits, model::accumulationBits) << "an accumulation buffer";
    }
}
}  // namespace
