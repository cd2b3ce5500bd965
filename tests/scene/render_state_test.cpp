// The render state the window has after start-up and after frames: only what the viewer sets.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include "harness/unit/gl_window.h"
#include "scene/axes_scene.h"
#include "scene/viewer_state.h"

namespace {
struct Capability {
    GLenum cap;
    const char* name;
};

// Everything a viewer of lines might be tempted to switch on.
const Capability offCapabilities[] = {
    {GL_DEPTH_TEST, "depth test"},
    {GL_BLEND, "blending"},
    {GL_LIGHTING, "lighting"},
    {GL_CULL_FACE, "culling"},
    {GL_LINE_STIPPLE, "stipple"},
    {GL_STENCIL_TEST, "stencil"},
    {GL_ALPHA_TEST, "alpha test"},
    {GL_FOG, "fog"},
    {GL_TEXTURE_2D, "texturing"},
    {GL_SCISSOR_TEST, "scissor"},
    {GL_POINT_SMOOTH, "point smoothing"},
    {GL_POLYGON_SMOOTH, "polygon smoothing"},
    {GL_COLOR_LOGIC_OP, "logic op"},
    {GL_COLOR_MATERIAL, "colour material"},
    {GL_NORMALIZE, "normalize"},
};

void expectViewerRenderState() {
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(clear[2], 0.0f);
    EXPECT_EQ(clear[3], 0.0f);
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_FLAT);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &value);
    EXPECT_EQ(value, GL_NICEST);
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
    for (const Capability& c : offCapabilities) {
        EXPECT_FALSE(glIsEnabled(c.cap)) << c.name << " is on";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RenderState, AfterStartUpOnlySmoothLinesFlatShadingAndBlackAreSet) { expectViewerRenderState(); }

TEST(RenderState, FramesLeaveItAsStartUpSetIt) {
    viewerState() = {0.3f, -0.2f, 1, 33, -45, 90.5f, 0, 0, 0};
    drawScene();
    drawScene();
    expectViewerRenderState();
    resetViewer();
}
}  // namespace
