// A frame as GL's feedback mode reports it: the six half-axes in window coordinates, their colours
// and their order, held against the model's projection, and the line state each half is drawn with.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "harness/gl_window.h"
#include "harness/state_check.h"
#include "harness/viewer_model.h"
#include "scene/axes_scene.h"
#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
// The line state at one glBegin: what decides how its lines are rasterised.
struct LineState {
    GLenum mode = 0;
    bool stippled = false;
    GLint pattern = 0, factor = 0;
    GLfloat width = 0;
    bool smooth = false;
};

std::vector<LineState> batchesBegun;  // one per glBegin of the frame being captured

LineState currentLineState(GLenum mode) {
    LineState s;
    s.mode = mode;
    s.stippled = glIsEnabled(GL_LINE_STIPPLE) == GL_TRUE;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &s.pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &s.factor);
    glGetFloatv(GL_LINE_WIDTH, &s.width);
    s.smooth = glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE;
    return s;
}
}  // namespace

// The linker's --wrap option gives these two their reserved names.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __real_glBegin(GLenum mode);

// Stands in for GL's glBegin through the linker: notes the line state, marks in the feedback
// where this batch's lines start (a pass-through token carrying the batch's number), then begins.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __wrap_glBegin(GLenum mode) {
    batchesBegun.push_back(currentLineState(mode));
    glPassThrough(static_cast<GLfloat>(batchesBegun.size() - 1));
    __real_glBegin(mode);
}

namespace {
// One line segment as feedback reports it, with y turned to count from the window's top.
struct FedBackLine {
    WindowPoint from{}, to{};
    double fromDepth = 0, toDepth = 0;
    std::array<float, 4> fromColour{}, toColour{};
    std::size_t batch = 0;  // the glBegin it was drawn in
};

struct CapturedFrame {
    bool complete = false;  // the feedback buffer held it all and held nothing but lines
    std::vector<FedBackLine> lines;
    std::vector<LineState> batches;
};

// One viewer state in the window the program would be given.
struct Case {
    const char* name = "";
    model::Values values;
    int width = model::windowWidth, height = model::windowHeight;
};

// Sets the state and the window size as the program's callbacks would, then records one frame.
CapturedFrame captureFrame(const Case& c) {
    viewerState() = stateOf(c.values);
    reshapeWindow(c.width, c.height);
    std::vector<GLfloat> buffer(1024);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    batchesBegun.clear();
    drawScene();
    const GLint used = glRenderMode(GL_RENDER);

    CapturedFrame frame;
    frame.batches = batchesBegun;
    if (used < 0) {
        return frame;  // overflow
    }
    // GL_3D_COLOR in RGBA mode: x, y, z, then r, g, b, a per vertex.
    constexpr std::size_t vertexSize = 7;
    const auto vertexAt = [&](std::size_t i, WindowPoint& at, double& depth, std::array<float, 4>& colour) {
        at = {static_cast<double>(buffer[i]), c.height - static_cast<double>(buffer[i + 1])};
        depth = static_cast<double>(buffer[i + 2]);
        for (std::size_t k = 0; k < 4; ++k) {
            colour[k] = buffer[i + 3 + k];
        }
    };
    std::size_t batch = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(used);) {
        const auto token = static_cast<GLenum>(buffer[i]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            batch = static_cast<std::size_t>(buffer[i + 1]);
            i += 2;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            FedBackLine line;
            line.batch = batch;
            vertexAt(i + 1, line.from, line.fromDepth, line.fromColour);
            vertexAt(i + 1 + vertexSize, line.to, line.toDepth, line.toColour);
            frame.lines.push_back(line);
            i += 1 + 2 * vertexSize;
        } else {
            ADD_FAILURE() << "feedback token 0x" << std::hex << token << " where only lines were expected";
            return frame;
        }
    }
    frame.complete = true;
    return frame;
}

// The eyeZ that puts the eye `distance` along the z axis.
constexpr float eyeZAt(double distance) { return static_cast<float>(distance - model::restingEyeZ); }

// Columns: translate x, y, z; angle x, y, z; eye x, y, z.
const Case cases[] = {
    {"start", {}},
    {"fine turn about x (X)", {0, 0, 0, 0.5f, 0, 0, 0, 0, 0}},
    {"fine turn about y (y)", {0, 0, 0, 0, -0.5f, 0, 0, 0, 0}},
    {"fine turn about z (Z)", {0, 0, 0, 0, 0, 0.5f, 0, 0, 0}},
    {"quarter turn about x (B)", {0, 0, 0, 90, 0, 0, 0, 0, 0}},
    {"quarter turn about y (n)", {0, 0, 0, 0, -90, 0, 0, 0, 0}},
    {"quarter turn about z (M)", {0, 0, 0, 0, 0, 90, 0, 0, 0}},
    {"quarter turns about x and z (B M)", {0, 0, 0, 90, 0, 90, 0, 0, 0}},
    {"turns about all three axes", {0, 0, 0, 30.5f, -44.5f, 60, 0, 0, 0}},
    {"fine turns about all three axes", {0, 0, 0, 12.5f, 7, -9.5f, 0, 0, 0}},
    {"moved along x after a quarter turn about z", {2.5f, 0, 0, 0, 0, 90, 0, 0, 0}},
    {"moved along all three after turns", {1.5f, -2, 0.7f, 30, 60, -45, 0, 0, 0}},
    {"moved along z after a turn about x", {0, 0, 3, -40, 0, 0, 0, 0, 0}},
    {"eye moved", {0, 0, 0, 0, 0, 0, 2.4f, -1.6f, -5}},
    {"eye moved, axes turned and moved", {0.3f, 0.4f, -0.5f, 20, 35, 50, -3, 2.2f, 4}},
    {"wide window, turned", {0, 0, 0, 15, 30, 0, 0, 0, 0}, 900, 600},
    {"tall window, turned and moved", {-1, 0.5f, 0, 0, -25, 10, 0, 0, 0}, 240, 700},
    {"solid x cut by the right side of the view", {5, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"moved far right: only parts of dotted x and z in view", {15, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"eye at its nearest: solid z cut by the near plane",
     {0.05f, 0, 0, 0, 0, 0, 0, 0, model::eyeZFloor - 0.2f}},
    {"eye far back: dotted z cut by the far plane",
     {0, 0, 0, 0, 0, 0, 10, 0, eyeZAt(model::farDistance - 5)}},
    {"eye beyond the far plane but for solid z", {0, 0, 0, 0, 0, 0, 0, 20, eyeZAt(model::farDistance + 5)}},
};

std::string describeCase(const Case& c) {
    std::ostringstream text;
    text << c.name << " in " << c.width << " x " << c.height << ": " << model::describe(c.values);
    return text.str();
}

std::vector<model::ProjectedHalf> visibleHalves(const Case& c) {
    std::vector<model::ProjectedHalf> visible;
    for (const model::ProjectedHalf& h : model::projectHalves(c.values, c.width, c.height)) {
        if (h.visible) {
            visible.push_back(h);
        }
    }
    return visible;
}

// A fraction of a pixel, and of the depth range: GL computes in single precision (Mesa's llvmpipe
// comes within 0.002 pixels and 2e-7 of the model here).
constexpr double pixelTolerance = 1.0 / 64;
constexpr double depthTolerance = 1e-6;

std::string point(WindowPoint p, double depth) {
    std::ostringstream text;
    text.precision(6);
    text << std::fixed << "(" << p.x << ", " << p.y << ") depth " << depth;
    return text.str();
}

bool closeTo(WindowPoint a, double aDepth, WindowPoint b, double bDepth) {
    return std::fabs(a.x - b.x) <= pixelTolerance && std::fabs(a.y - b.y) <= pixelTolerance &&
           std::fabs(aDepth - bDepth) <= depthTolerance;
}

bool sameColour(const std::array<float, 4>& drawn, const std::array<float, 3>& expected) {
    return drawn[0] == expected[0] && drawn[1] == expected[1] && drawn[2] == expected[2] && drawn[3] == 1.0f;
}

std::string colour(const std::array<float, 4>& c) {
    std::ostringstream text;
    text << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
    return text.str();
}

// The half of the model that a wrongly placed line is, if any: for messages only.
std::string lookalike(const FedBackLine& line, const std::vector<model::ProjectedHalf>& halves) {
    for (const model::ProjectedHalf& h : halves) {
        if (!sameColour(line.fromColour, h.axis->colour)) {
            continue;
        }
        if (closeTo(line.from, line.fromDepth, h.from, h.fromDepth) &&
            closeTo(line.to, line.toDepth, h.to, h.toDepth)) {
            return std::string(" (it is where ") + h.axis->name + " belongs)";
        }
        if (closeTo(line.from, line.fromDepth, h.to, h.toDepth) &&
            closeTo(line.to, line.toDepth, h.from, h.fromDepth)) {
            return std::string(" (it is ") + h.axis->name + " drawn backwards)";
        }
    }
    return "";
}

::testing::AssertionResult drawnAsProjected(const FedBackLine& line, const model::ProjectedHalf& half,
                                            const std::vector<model::ProjectedHalf>& halves) {
    std::ostringstream faults;
    if (!closeTo(line.from, line.fromDepth, half.from, half.fromDepth)) {
        faults << "\n  from " << point(line.from, line.fromDepth) << " expected "
               << point(half.from, half.fromDepth);
    }
    if (!closeTo(line.to, line.toDepth, half.to, half.toDepth)) {
        faults << "\n  to " << point(line.to, line.toDepth) << " expected " << point(half.to, half.toDepth);
    }
    if (!sameColour(line.fromColour, half.axis->colour) || !sameColour(line.toColour, half.axis->colour)) {
        const auto& e = half.axis->colour;
        faults << "\n  colour " << colour(line.fromColour) << " to " << colour(line.toColour) << " expected "
               << colour({e[0], e[1], e[2], 1});
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << half.axis->name << ":" << faults.str() << lookalike(line, halves);
}

class FrameFeedback : public ::testing::Test {
protected:
    void TearDown() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
};

TEST_F(FrameFeedback, DrawsTheVisibleHalvesInOrderWhereTheModelProjectsThem) {
    for (const Case& c : cases) {
        SCOPED_TRACE(describeCase(c));
        const CapturedFrame frame = captureFrame(c);
        ASSERT_TRUE(frame.complete) << "the frame did not fit the feedback buffer";
        const std::vector<model::ProjectedHalf> expected = visibleHalves(c);
        for (std::size_t i = 0; i < std::max(frame.lines.size(), expected.size()); ++i) {
            if (i >= frame.lines.size()) {
                ADD_FAILURE() << expected[i].axis->name << ": not drawn, expected from "
                              << point(expected[i].from, expected[i].fromDepth) << " to "
                              << point(expected[i].to, expected[i].toDepth);
            } else if (i >= expected.size()) {
                const FedBackLine& l = frame.lines[i];
                ADD_FAILURE() << "a line more than the " << expected.size() << " in view, from "
                              << point(l.from, l.fromDepth) << " to " << point(l.to, l.toDepth)
                              << lookalike(l, expected);
            } else {
                EXPECT_TRUE(drawnAsProjected(frame.lines[i], expected[i], expected));
            }
        }
    }
}

std::string describe(const LineState& s) {
    std::ostringstream text;
    text << (s.mode == GL_LINES ? "GL_LINES" : "not GL_LINES") << ", stipple " << (s.stippled ? "on" : "off")
         << " 0x" << std::hex << s.pattern << std::dec << " factor " << s.factor << ", width " << s.width
         << (s.smooth ? ", smooth" : ", not smooth");
    return text.str();
}

// The stipple pattern and factor are only required while stippling is on.
LineState expectedLineState(const model::HalfAxis& half, const LineState& drawn) {
    LineState s;
    s.mode = GL_LINES;
    s.stippled = half.dotted;
    s.pattern = half.dotted ? GLint{model::stipplePattern} : drawn.pattern;
    s.factor = half.dotted ? GLint{model::stippleFactor} : drawn.factor;
    s.width = 1;
    s.smooth = true;
    return s;
}

// GL restarts the stipple pattern before every segment drawn as GL_LINES, so each dotted half's
// pattern starts at its first vertex (the drawing direction the test above holds). Mesa's feedback
// does not mark restarts with GL_LINE_RESET_TOKEN (22.3 never reports it, not even for the first
// segment after glBegin), so the tokens are not relied on. Two frames, since line state outlives one.
TEST_F(FrameFeedback, StipplesOnlyTheDottedHalvesAndDrawsEachHalfInTheModelsLineState) {
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n) + " at the start");
        const CapturedFrame frame = captureFrame(cases[0]);
        ASSERT_TRUE(frame.complete) << "the frame did not fit the feedback buffer";
        ASSERT_EQ(frame.lines.size(), model::halfAxes.size()) << "lines drawn";
        for (std::size_t i = 0; i < model::halfAxes.size(); ++i) {
            const model::HalfAxis& half = model::halfAxes[i];
            ASSERT_LT(frame.lines[i].batch, frame.batches.size());
            const LineState& drawn = frame.batches[frame.lines[i].batch];
            EXPECT_EQ(describe(drawn), describe(expectedLineState(half, drawn)))
                << "the line state of " << half.name;
        }
    }
}
}  // namespace
