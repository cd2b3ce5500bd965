// The window the program asks for, read on a connection of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "harness/contract/outside_x.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"

namespace {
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
