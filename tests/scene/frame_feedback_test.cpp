// A frame as GL's feedback mode reports it: the six half-axes in window coordinates, their colours
// and their order, held against the model's projection, and the line state each half is drawn with.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "harness/unit/state_check.h"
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

// Where a case's name says the view volume cuts a half: at which plane, the half's visible part
// ending short of its vertex there.
enum class Cut : std::uint8_t { none, bySide, byNear, byFar };

// One viewer state in the window the program would be given.
struct Case {
    const char* name = "";
    model::Values values;
    int width = model::windowWidth, height = model::windowHeight;
    const char* cutHalf = nullptr;  // the half the name says is cut, and where
    Cut cut = Cut::none;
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

// The lowest eyeZ the keys reach: one step of the key with the floor below the floor.
float nearestEyeZ() {
    const model::KeyRule* lowering = model::ruleFor(model::eyeLoweringKey());
    return lowering != nullptr ? model::eyeZFloor + lowering->step : model::eyeZFloor;
}

// The cases that are about a cut draw into a square window of their own: their states are chosen
// so that a half crosses a side of that view, whatever the program's own window is.
constexpr int cutWidth = 600, cutHeight = 600;

// Columns: translate x, y, z; angle x, y, z; eye x, y, z.
const Case cases[] = {
    {"start", {}},
    {"half a degree about x", {0, 0, 0, 0.5f, 0, 0, 0, 0, 0}},
    {"minus half a degree about y", {0, 0, 0, 0, -0.5f, 0, 0, 0, 0}},
    {"half a degree about z", {0, 0, 0, 0, 0, 0.5f, 0, 0, 0}},
    {"a right angle about x", {0, 0, 0, 90, 0, 0, 0, 0, 0}},
    {"minus a right angle about y", {0, 0, 0, 0, -90, 0, 0, 0, 0}},
    {"a right angle about z", {0, 0, 0, 0, 0, 90, 0, 0, 0}},
    {"right angles about x and z", {0, 0, 0, 90, 0, 90, 0, 0, 0}},
    {"turns about all three axes", {0, 0, 0, 30.5f, -44.5f, 60, 0, 0, 0}},
    {"fine turns about all three axes", {0, 0, 0, 12.5f, 7, -9.5f, 0, 0, 0}},
    {"moved along x after a right angle about z", {2.5f, 0, 0, 0, 0, 90, 0, 0, 0}},
    {"moved along all three after turns", {1.5f, -2, 0.7f, 30, 60, -45, 0, 0, 0}},
    {"moved along z after a turn about x", {0, 0, 3, -40, 0, 0, 0, 0, 0}},
    {"eye moved", {0, 0, 0, 0, 0, 0, 2.4f, -1.6f, -5}},
    {"eye moved, axes turned and moved", {0.3f, 0.4f, -0.5f, 20, 35, 50, -3, 2.2f, 4}},
    {"wide window, turned", {0, 0, 0, 15, 30, 0, 0, 0, 0}, 900, 600},
    {"tall window, turned and moved", {-1, 0.5f, 0, 0, -25, 10, 0, 0, 0}, 240, 700},
    {"solid x cut by the right side of the view",
     {5, 0, 0, 0, 0, 0, 0, 0, eyeZAt(15)},
     cutWidth,
     cutHeight,
     "solid x",
     Cut::bySide},
    {"moved far right: only parts of dotted x and z in view",
     {15, 0, 0, 0, 0, 0, 0, 0, eyeZAt(15)},
     cutWidth,
     cutHeight,
     "dotted x",
     Cut::bySide},
    {"eye at its nearest: solid z cut by the near plane",
     {0.05f, 0, 0, 0, 0, 0, 0, 0, nearestEyeZ()},
     cutWidth,
     cutHeight,
     "solid z",
     Cut::byNear},
    {"eye far back: dotted z cut by the far plane",
     {0, 0, 0, 0, 0, 0, 10, 0, eyeZAt(model::farDistance - 5)},
     cutWidth,
     cutHeight,
     "dotted z",
     Cut::byFar},
    {"eye beyond the far plane but for solid z",
     {0, 0, 0, 0, 0, 0, 0, 20, eyeZAt(model::farDistance + 5)},
     cutWidth,
     cutHeight,
     "solid z",
     Cut::byFar},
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

// How far GL's single-precision arithmetic may put a vertex from the model's double-precision
// one, derived from the geometry instead of measured: each clip coordinate comes out of a chain of
// roundings (the rotations, translation and look-at composed onto the projection, each a sum of
// four products, then the vertex transform and the clipping: some forty, bounded here by 64) of
// relative size 2^-24 on the magnitude of its terms; dividing by w magnifies it by 1 / w, which
// grows as a vertex nears the eye, and a point the clipping makes moves by the error of where it
// cuts the line, which grows as the line meets the plane at a glancing angle.
const double rounding = 64 * std::ldexp(1.0, -24);

using Clip = std::array<double, 4>;

// The clip coordinates of a point of the axes' own space, and the magnitudes that bound their
// rounding: each a product of the absolute values of every factor GL composes (the projection, the
// look-at's turn and its move of the eye, the three rotations, the translation), so that a term
// that cancels in exact arithmetic still counts. A turn's elements are sines and cosines computed
// in single precision, each off by up to a rounding of 1 however small it is, so a turn counts as
// ones.
struct ClipPoint {
    Clip at{}, magnitude{};
};

Matrix4 absolute(Matrix4 m) {
    for (double& e : m) {
        e = std::fabs(e);
    }
    return m;
}

Matrix4 anyTurn() {
    Matrix4 m{};
    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t row = 0; row < 3; ++row) {
            m[column * 4 + row] = 1;
        }
    }
    m[15] = 1;
    return m;
}

Matrix4 magnitudes(const Case& c) {
    const model::Values& v = c.values;
    const Matrix4 factors[] = {
        anyTurn(),
        translation(-static_cast<double>(v.eyeX), -static_cast<double>(v.eyeY),
                    -(static_cast<double>(v.eyeZ) + model::restingEyeZ)),
        anyTurn(),
        anyTurn(),
        anyTurn(),
        translation(static_cast<double>(v.translateX), static_cast<double>(v.translateY),
                    static_cast<double>(v.translateZ)),
    };
    Matrix4 m = absolute(model::projectionFor(c.values, c.width, c.height));
    for (const Matrix4& f : factors) {
        m = multiply(m, absolute(f));
    }
    return m;
}

ClipPoint clipPoint(const Case& c, const std::array<double, 3>& p) {
    const Matrix4 m =
        multiply(multiply(model::projectionFor(c.values, c.width, c.height), model::viewFor(c.values)),
                 model::modelTransformFor(c.values));
    const Matrix4 bound = magnitudes(c);
    ClipPoint point;
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double coordinate = k < 3 ? p[k] : 1.0;
            point.at[row] += m[k * 4 + row] * coordinate;
            point.magnitude[row] += bound[k * 4 + row] * std::fabs(coordinate);
        }
    }
    return point;
}

// The bound on a window coordinate's error (x, y in pixels, depth in the depth range) at the point
// `along` of the half, and on how far the clipping may move it.
struct Tolerance {
    double pixels = 0, depth = 0;
};

Tolerance toleranceAt(const Case& c, const model::HalfAxis& half, double along) {
    const ClipPoint a = clipPoint(c, half.from), b = clipPoint(c, half.to);
    Clip at{}, error{};
    for (std::size_t k = 0; k < 4; ++k) {
        at[k] = a.at[k] + along * (b.at[k] - a.at[k]);
        error[k] = rounding * ((1 - along) * a.magnitude[k] + along * b.magnitude[k]);
    }
    if (along > 0 && along < 1) {
        // Cut by a plane w ± c = 0: its crossing's parameter is off by the planes' distances' errors
        // over how fast the distance changes along the line; the worst of the planes it crosses.
        double shift = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            for (const double sign : {-1.0, 1.0}) {
                const double da = a.at[3] + sign * a.at[k], db = b.at[3] + sign * b.at[k];
                if ((da < 0) != (db < 0)) {
                    const double ea = rounding * (a.magnitude[3] + a.magnitude[k]);
                    const double eb = rounding * (b.magnitude[3] + b.magnitude[k]);
                    shift = std::max(shift, 2 * (ea + eb) / std::fabs(da - db));
                }
            }
        }
        for (std::size_t k = 0; k < 4; ++k) {
            error[k] += shift * std::fabs(b.at[k] - a.at[k]);
        }
    }
    const double w = std::fabs(at[3]);
    const auto ndcError = [&](std::size_t k) { return (error[k] + std::fabs(at[k] / at[3]) * error[3]) / w; };
    return {std::max(ndcError(0) * c.width / 2, ndcError(1) * c.height / 2), ndcError(2) / 2};
}

std::string point(WindowPoint p, double depth) {
    std::ostringstream text;
    text.precision(6);
    text << std::fixed << "(" << p.x << ", " << p.y << ") depth " << depth;
    return text.str();
}

bool closeTo(WindowPoint a, double aDepth, WindowPoint b, double bDepth, const Tolerance& t) {
    return std::fabs(a.x - b.x) <= t.pixels && std::fabs(a.y - b.y) <= t.pixels &&
           std::fabs(aDepth - bDepth) <= t.depth;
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
std::string lookalike(const Case& c, const FedBackLine& line,
                      const std::vector<model::ProjectedHalf>& halves) {
    for (const model::ProjectedHalf& h : halves) {
        if (!sameColour(line.fromColour, h.axis->colour)) {
            continue;
        }
        const Tolerance from = toleranceAt(c, *h.axis, h.fromAlong), to = toleranceAt(c, *h.axis, h.toAlong);
        if (closeTo(line.from, line.fromDepth, h.from, h.fromDepth, from) &&
            closeTo(line.to, line.toDepth, h.to, h.toDepth, to)) {
            return std::string(" (it is where ") + h.axis->name + " belongs)";
        }
        if (closeTo(line.from, line.fromDepth, h.to, h.toDepth, to) &&
            closeTo(line.to, line.toDepth, h.from, h.fromDepth, from)) {
            return std::string(" (it is ") + h.axis->name + " drawn backwards)";
        }
    }
    return "";
}

::testing::AssertionResult drawnAsProjected(const Case& c, const FedBackLine& line,
                                            const model::ProjectedHalf& half,
                                            const std::vector<model::ProjectedHalf>& halves) {
    std::ostringstream faults;
    const Tolerance from = toleranceAt(c, *half.axis, half.fromAlong);
    const Tolerance to = toleranceAt(c, *half.axis, half.toAlong);
    if (!closeTo(line.from, line.fromDepth, half.from, half.fromDepth, from)) {
        faults << "\n  from " << point(line.from, line.fromDepth) << " expected "
               << point(half.from, half.fromDepth);
    }
    if (!closeTo(line.to, line.toDepth, half.to, half.toDepth, to)) {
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
    return ::testing::AssertionFailure()
           << half.axis->name << ":" << faults.str() << lookalike(c, line, halves);
}

class FrameFeedback : public ::testing::Test {
protected:
    void TearDown() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
    }
};

// Whether the model cuts the named half where the case's name says: the visible part ends short of
// a vertex at the window's side, or at depth 0 (the near plane) or 1 (the far plane).
::testing::AssertionResult cutAsNamed(const Case& c) {
    if (c.cut == Cut::none) {
        return ::testing::AssertionSuccess();
    }
    for (const model::ProjectedHalf& h : model::projectHalves(c.values, c.width, c.height)) {
        if (std::string(h.axis->name) != c.cutHalf) {
            continue;
        }
        const auto cutAt = [&](WindowPoint p, double depth) {
            const double edge = 1e-9 * std::max(c.width, c.height);
            switch (c.cut) {
                case Cut::bySide:
                    return std::fabs(p.x) < edge || std::fabs(p.y) < edge ||
                           std::fabs(p.x - c.width) < edge || std::fabs(p.y - c.height) < edge;
                case Cut::byNear:
                    return std::fabs(depth) < 1e-9;
                case Cut::byFar:
                    return std::fabs(depth - 1) < 1e-9;
                case Cut::none:
                    break;
            }
            return false;
        };
        if (h.visible &&
            ((h.fromAlong > 0 && cutAt(h.from, h.fromDepth)) || (h.toAlong < 1 && cutAt(h.to, h.toDepth)))) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << c.cutHalf << " is " << (h.visible ? "not cut so" : "not in view");
    }
    return ::testing::AssertionFailure() << "no half named " << c.cutHalf;
}

TEST_F(FrameFeedback, DrawsTheVisibleHalvesInOrderWhereTheModelProjectsThem) {
    for (const Case& c : cases) {
        SCOPED_TRACE(describeCase(c));
        EXPECT_TRUE(cutAsNamed(c)) << "the case no longer shows what its name says";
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
                              << lookalike(c, l, expected);
            } else {
                EXPECT_TRUE(drawnAsProjected(c, frame.lines[i], expected[i], expected));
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
    s.width = model::lineWidth;
    s.smooth = model::smoothLines;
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
