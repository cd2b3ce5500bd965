// Reshapes to empty, one-pixel and very lopsided windows: the viewport, a finite projection, no GL
// error, frames drawn at those sizes, and the start picture again once the window is back at its
// first size.
// Sizes above the context's largest viewport are expected clamped, as GL does.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"
#include "harness/unit/gl_window.h"
#include "scene/axes_scene.h"
#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
struct Size {
    int width, height;
};

const Size extremeSizes[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {16384, 1}, {1, 16384}};

class ExtremeSizes : public ::testing::Test {
protected:
    void SetUp() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
    void TearDown() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
};

Picture drawAndReadBack() {
    drawScene();
    return readWindow(model::windowWidth, model::windowHeight);
}

TEST_F(ExtremeSizes, ViewportAsAskedProjectionFiniteAndNoError) {
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    for (const Size& size : extremeSizes) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        reshapeWindow(size.width, size.height);
        EXPECT_TRUE(modelviewCurrentWithoutError());

        EXPECT_TRUE(viewportIs(std::min(size.width, largest[0]), std::min(size.height, largest[1])));

        const auto projection = currentMatrix(GL_PROJECTION_MATRIX);
        for (float element : projection) {
            EXPECT_TRUE(std::isfinite(element)) << "projection element " << element;
        }
        // A width of 0 makes the aspect 0, which has no perspective: only finiteness is asked then.
        if (size.width > 0) {
            EXPECT_TRUE(matrixNear(projection, model::projectionFor(size.width, size.height)));
        }
        EXPECT_TRUE(matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor({})));

        drawScene();
        EXPECT_TRUE(modelviewCurrentWithoutError()) << "after a frame at this size";
    }
}

TEST_F(ExtremeSizes, BackAtTheStartSizeTheStartPictureReturns) {
    const Picture start = drawAndReadBack();
    ASSERT_TRUE(std::any_of(start.pixels.begin(), start.pixels.end(), [](Rgb p) { return !isBackground(p); }))
        << "the start picture shows nothing";
    for (const Size& size : extremeSizes) {
        reshapeWindow(size.width, size.height);
        drawScene();
    }
    reshapeWindow(model::windowWidth, model::windowHeight);
    const Picture after = drawAndReadBack();

    int differing = 0;
    for (std::size_t i = 0; i < start.pixels.size(); ++i) {
        const Rgb a = start.pixels[i];
        const Rgb b = after.pixels[i];
        if (a.red != b.red || a.green != b.green || a.blue != b.blue) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the start picture";
    if (differing > 0) {
        const std::string path = ::testing::TempDir() + "extreme-sizes-after.png";
        writePng(path, after);
        ADD_FAILURE() << "the picture read back is in " << path;
    }
}
}  // namespace
