// Viewport, projection and camera after a reshape, against the closed-form matrices of the viewer model.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>

#include "harness/model/closed_form.h"
#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
struct SizeCase {
    int width, height;
    double aspect;  // worked out by hand
};

// 900 × 600 and 600 × 900 would give 1 and 0 under an integer division; a height of 0 counts as 1.
const SizeCase sizes[] = {
    {600, 600, 1.0}, {900, 600, 1.5},          {600, 900, 2.0 / 3.0}, {601, 600, 601.0 / 600.0},
    {1, 1, 1.0},     {1920, 1080, 16.0 / 9.0}, {600, 0, 600.0},       {1, 0, 1.0},
};

class Reshape : public ::testing::Test {
protected:
    void TearDown() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
};

TEST_F(Reshape, ViewportAndProjectionFollowTheWindow) {
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        reshapeWindow(c.width, c.height);
        EXPECT_TRUE(modelviewCurrentWithoutError());
        EXPECT_TRUE(viewportIs(c.width, c.height));
        const auto projection = currentMatrix(GL_PROJECTION_MATRIX);
        EXPECT_TRUE(matrixNear(projection, perspective(model::fieldOfViewDegrees, c.aspect,
                                                       model::nearDistance, model::farDistance)));
        for (float element : projection) {
            EXPECT_TRUE(std::isfinite(element));
        }
    }
}

struct EyeCase {
    float eyeX, eyeY, eyeZ;
};

const EyeCase eyes[] = {
    {0, 0, 0},           // the start: the eye at rest on the z axis
    {0.2f, 0, 0},        // a small step sideways
    {-1.4f, 2.6f, -3},   // sideways, up and nearer
    {0, 0, -14.19999f},  // close to the origin
    {0, 0, 200},         // beyond the far plane
};

TEST_F(Reshape, ModelviewIsTheCameraAtTheEyeLookingAtTheOrigin) {
    for (const EyeCase& e : eyes) {
        SCOPED_TRACE(::testing::Message() << "eye offset " << e.eyeX << ", " << e.eyeY << ", " << e.eyeZ);
        viewerState().eyeX = e.eyeX;
        viewerState().eyeY = e.eyeY;
        viewerState().eyeZ = e.eyeZ;
        reshapeWindow(900, 600);
        EXPECT_TRUE(modelviewCurrentWithoutError());
        EXPECT_TRUE(matrixNear(currentMatrix(GL_MODELVIEW_MATRIX),
                               model::viewFor({0, 0, 0, 0, 0, 0, e.eyeX, e.eyeY, e.eyeZ})));
        EXPECT_EQ(viewerState().eyeZ, e.eyeZ) << "a reshape keeps the eye";
    }
}

TEST_F(Reshape, ApplyViewReplacesWhateverTheModelviewHeld) {
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(5, 6, 7);
    glMatrixMode(GL_PROJECTION);
    viewerState().eyeY = -0.4f;
    applyView();
    EXPECT_TRUE(modelviewCurrentWithoutError());
    EXPECT_TRUE(
        matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor({0, 0, 0, 0, 0, 0, 0, -0.4f, 0})));
}
}  // namespace
