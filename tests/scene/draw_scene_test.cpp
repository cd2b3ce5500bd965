// A frame: what it does to the matrices, and the start picture read back from the window and judged
// against the viewer model.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness/judge/judge.h"
#include "harness/model/viewer_model.h"
#include "harness/picture/picture.h"
#include "harness/unit/gl_window.h"
#include "harness/unit/state_check.h"
#include "scene/axes_scene.h"
#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
// Draws real frames in the GL window from a known viewer state, first comparing the modelview
// matrix and stack around drawScene, then judging the pixels of the start picture against the
// model.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        resetViewer();
        // Comes after the reset: the start picture test never calls applyView, so it draws with
        // the matrices left here.
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
    void TearDown() override { resetViewer(); }
};

TEST_F(Frame, LeavesTheModelviewBitForBitAsItFoundIt) {
    // At magnitudes like 1e7, undoing the transforms by their inverses would leave rounding
    // residue, which the bitwise comparison catches.
    const model::Values states[] = {
        {}, {0.3f, -0.7f, 2.1f, 33.5f, -270, 90.5f, 0, 0, 0}, {-1e6f, 0, 0, 1e7f, 0.5f, 0, 0, 0, 0}};
    for (const model::Values& s : states) {
        viewerState() = stateOf(s);
        // Set after stateOf, which replaces the whole state; every listed eye is zero.
        viewerState().eyeX = 1.4f;
        applyView();
        const auto before = currentMatrix(GL_MODELVIEW_MATRIX);
        GLint depthBefore = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        drawScene();
        EXPECT_TRUE(modelviewCurrentWithoutError());
        const auto after = currentMatrix(GL_MODELVIEW_MATRIX);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is what is asked
        EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof before), 0);
        // An unmatched push can leave an identical top matrix, so depth is compared separately.
        GLint depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthAfter, depthBefore);
    }
}

TEST_F(Frame, StartPictureShowsXRightAndYUpSolidAndTheirNegativeHalvesDotted) {
    drawScene();
    const Picture picture = readWindow(model::windowWidth, model::windowHeight);
    const Judgement judgement = judgePicture(picture, model::Values{});
    // The streamed reportFaults call is evaluated only when the expectation fails.
    EXPECT_TRUE(judgement.ok()) << reportFaults(::testing::TempDir() + "start-picture-", picture, {},
                                                judgement);
}
}  // namespace
