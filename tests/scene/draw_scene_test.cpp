// A frame: what it does to the matrices, and the start picture read back from the window.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/axes_scene.h"
#include "scene/view.h"
#include "scene/viewer_state.h"
#include "support/closed_form.h"
#include "support/gl_window.h"
#include "support/picture.h"

namespace {
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        resetViewer();
        reshapeWindow(600, 600);
    }
    void TearDown() override { resetViewer(); }
};

TEST_F(Frame, LeavesTheModelviewBitForBitAsItFoundIt) {
    const ViewerState states[] = {
        {}, {0.3f, -0.7f, 2.1f, 33.5f, -270, 90.5f, 0, 0, 0}, {-1e6f, 0, 0, 1e7f, 0.5f, 0, 0, 0, 0}};
    for (const ViewerState& s : states) {
        viewerState() = s;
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
        GLint depthAfter = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthAfter, depthBefore);
    }
}

// Lit columns (or rows) along one straight run of the picture, as the first index of each
// group of neighbouring lit ones.
std::vector<int> dotStarts(const std::vector<bool>& lit) {
    std::vector<int> starts;
    for (std::size_t i = 0; i < lit.size(); ++i) {
        if (lit[i] && (i == 0 || !lit[i - 1])) {
            starts.push_back(static_cast<int>(i));
        }
    }
    return starts;
}

bool isGreen(Rgb p) { return p.green > 0 && p.red == 0 && p.blue == 0; }
bool isRed(Rgb p) { return p.red > 0 && p.green == 0 && p.blue == 0; }
bool isBlue(Rgb p) { return p.blue > 0 && p.red == 0 && p.green == 0; }

// Any pixel of the colour within `reach` of the row (or column) `line` at position `along`.
bool litNear(const Picture& picture, bool horizontal, int along, double line, bool (*colour)(Rgb)) {
    const int reach = 2;
    for (int across = static_cast<int>(std::floor(line)) - reach; across <= static_cast<int>(line) + reach;
         ++across) {
        const Rgb p = horizontal ? picture.at(along, across) : picture.at(across, along);
        if (colour(p)) {
            return true;
        }
    }
    return false;
}

void expectDotsEveryEighthPixel(const std::vector<int>& starts, double first, double last, const char* what) {
    ASSERT_GE(starts.size(), 2u) << what;
    EXPECT_NEAR(starts.front(), first, 2.0) << what << " starts at its first vertex";
    EXPECT_NEAR(starts.back(), last, 8.0) << what << " runs to its second vertex";
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(std::abs(starts[i] - starts[i - 1]), 8) << what << " dot " << i << " at " << starts[i];
    }
}

TEST_F(Frame, StartPictureShowsXRightAndYUpSolidAndTheirNegativeHalvesDotted) {
    drawScene();
    const Picture picture = readWindow(600, 600);

    const Matrix4 projection = perspective(75.0, 1.0, 0.1, 100.0);
    const Matrix4 view = lookAt(0, 0, 15, 0, 0, 0, 0, 1, 0);
    const WindowPoint origin = project(projection, view, 0, 0, 0, 600, 600);
    const WindowPoint xEnd = project(projection, view, 10, 0, 0, 600, 600);
    const WindowPoint xStart = project(projection, view, -10, 0, 0, 600, 600);
    const WindowPoint yEnd = project(projection, view, 0, 10, 0, 600, 600);
    const WindowPoint yStart = project(projection, view, 0, -10, 0, 600, 600);
    // The axes' line runs along the boundary between two pixel rows (columns); the lit pixels'
    // centres lie half a pixel either side of it.
    const double row = origin.y - 0.5;
    const double column = origin.x - 0.5;

    for (int x = static_cast<int>(origin.x) + 3; x <= static_cast<int>(xEnd.x) - 2; ++x) {
        EXPECT_TRUE(litNear(picture, true, x, row, isGreen)) << "solid green gap at x = " << x;
    }
    for (int y = static_cast<int>(yEnd.y) + 2; y <= static_cast<int>(origin.y) - 3; ++y) {
        EXPECT_TRUE(litNear(picture, false, y, column, isRed)) << "solid red gap at y = " << y;
    }

    std::vector<bool> greenLeft(static_cast<std::size_t>(origin.x) - 4);
    for (std::size_t x = 0; x < greenLeft.size(); ++x) {
        greenLeft[x] = litNear(picture, true, static_cast<int>(x), row, isGreen);
    }
    expectDotsEveryEighthPixel(dotStarts(greenLeft), xStart.x - 0.5, origin.x - 4, "dotted green");

    // The dotted red half starts at the origin, hidden under the other axes; its dots go on from there.
    std::vector<bool> redDown(600);
    for (int y = static_cast<int>(origin.y) + 3; y < 600; ++y) {
        redDown[static_cast<std::size_t>(y)] = litNear(picture, false, y, column, isRed);
    }
    expectDotsEveryEighthPixel(dotStarts(redDown), origin.y + 8, yStart.y - 4, "dotted red");

    int stray = 0;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 600; ++x) {
            const Rgb p = picture.at(x, y);
            const bool onXAxis = std::abs(y - row) <= 2.5 && x >= xStart.x - 2.5 && x <= xEnd.x + 2.5;
            const bool onYAxis = std::abs(x - column) <= 2.5 && y >= yEnd.y - 2.5 && y <= yStart.y + 2.5;
            const bool atCentre = std::abs(x - column) <= 2.5 && std::abs(y - row) <= 2.5;
            const bool expected =
                p.isBlack() || (isGreen(p) && onXAxis) || (isRed(p) && onYAxis) || (isBlue(p) && atCentre);
            if (!expected && ++stray <= 5) {
                ADD_FAILURE() << "unexpected colour " << int{p.red} << "," << int{p.green} << ","
                              << int{p.blue} << " at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(stray, 0);

    if (HasFailure()) {
        const std::string path = ::testing::TempDir() + "start-picture-actual.png";
        writePng(path, picture);
        ADD_FAILURE() << "the picture read back is in " << path;
    }
}
}  // namespace
