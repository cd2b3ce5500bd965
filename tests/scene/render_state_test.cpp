// The render state the window has after start-up and after frames: only what the viewer sets.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstddef>

#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "harness/unit/state_check.h"
#include "scene/axes_scene.h"
#include "scene/viewer_state.h"

namespace {
struct Capability {
    GLenum cap;
    const char* name;
};

// Everything a viewer of lines might be tempted to switch on, and the model says is off.
const Capability offCapabilities[] = {
    {GL_LIGHTING, "lighting"},
    {GL_CULL_FACE, "culling"},
    {GL_LINE_STIPPLE, "stipple"},  // on only while the dotted halves are drawn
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

// The capabilities the model's render state decides.
struct ModelCapability {
    GLenum cap;
    const char* name;
    bool on;
};
const ModelCapability modelCapabilities[] = {
    {GL_LINE_SMOOTH, "line smoothing", model::smoothLines},
    {GL_BLEND, "blending", model::blending},
    {GL_DEPTH_TEST, "depth test", model::depthTest},
};

void expectViewerRenderState() {
    GLfloat clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (std::size_t i = 0; i < model::clearColour.size(); ++i) {
        EXPECT_EQ(clear[i], model::clearColour[i]) << "clear colour channel " << i;
    }
    EXPECT_EQ(clear[3], 0.0f) << "the clear colour's alpha";
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, model::flatShading ? GL_FLAT : GL_SMOOTH);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &value);
    EXPECT_EQ(value == GL_NICEST, model::nicestSmoothing) << "the smoothing hint " << value;
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, model::lineWidth);
    for (const ModelCapability& c : modelCapabilities) {
        EXPECT_EQ(glIsEnabled(c.cap) == GL_TRUE, c.on) << c.name;
    }
    for (const Capability& c : offCapabilities) {
        EXPECT_FALSE(glIsEnabled(c.cap)) << c.name << " is on";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RenderState, AfterStartUpItIsTheModels) { expectViewerRenderState(); }

TEST(RenderState, FramesLeaveItAsStartUpSetIt) {
    viewerState() = stateOf({0.3f, -0.2f, 1, 33, -45, 90.5f, 0, 0, 0});
    drawScene();
    drawScene();
    expectViewerRenderState();
    resetViewer();
}
}  // namespace
