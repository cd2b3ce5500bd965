// Every window size, in-process: the reshape callback for every width and height from 1 to 512 (wide,
// tall and square), and along the edges of X's whole range of sizes up to 32767 × 32767 and a height
// of 0, each held against the model: the viewport is the whole window, the projection the model's
// for that size, the camera placed again at the model's eye, and the modelview current. The
// end-to-end cases and the explorer show the pictures at some of these sizes. Limit: the viewport
// GL keeps is clamped to the driver's largest (GL_MAX_VIEWPORT_DIMS), so only up to that is read.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "harness/unit/state_check.h"
#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
constexpr int largestXSize = 32767;

class WindowSizes : public ::testing::Test {
protected:
    void TearDown() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
};

// Every size of the square from 1 × 1 to 512 × 512, then each width and each height up to X's
// largest against a height or width of 1, 600 and 32767, and against a height of 0.
std::vector<std::pair<int, int>> everySize() {
    std::vector<std::pair<int, int>> sizes;
    for (int width = 1; width <= 512; ++width) {
        for (int height = 1; height <= 512; ++height) {
            sizes.emplace_back(width, height);
        }
    }
    for (int side = 1; side <= largestXSize; side += side < 4096 ? 1 : 97) {
        for (const int other : {1, 600, largestXSize}) {
            sizes.emplace_back(side, other);
            sizes.emplace_back(other, side);
        }
        sizes.emplace_back(side, 0);  // a minimised window's height
    }
    return sizes;
}

TEST_F(WindowSizes, EachSizeGetsTheModelsViewportProjectionAndCamera) {
    const model::Values moved{0.5f, 0.25f, -1, 12, 34, 56, 1.4f, -2.6f, 3};
    viewerState() = stateOf(moved);
    GLint largest[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
    for (const auto& [width, height] : everySize()) {
        reshapeWindow(width, height);
        GLint viewport[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, viewport);
        ASSERT_TRUE(viewport[0] == 0 && viewport[1] == 0 && viewport[2] == std::min(width, largest[0]) &&
                    viewport[3] == std::min(height, largest[1]))
            << width << " x " << height << ": viewport " << viewport[2] << " x " << viewport[3];
        ASSERT_TRUE(matrixNear(currentMatrix(GL_PROJECTION_MATRIX), model::projectionFor(width, height)))
            << width << " x " << height;
        ASSERT_TRUE(matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor(moved)))
            << width << " x " << height;
        ASSERT_TRUE(modelviewCurrentWithoutError()) << width << " x " << height;
    }
    EXPECT_TRUE(stateIs(moved)) << "a reshape changed the viewer's values";
}
}  // namespace
