// The keyboard callbacks in a real GL context: redraw requests, camera rebuilds and matrix mode,
// for every key and every key followed by each bound key.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "harness/unit/state_check.h"
#include "input/key_commands.h"
#include "scene/view.h"
#include "scene/viewer_state.h"

namespace {
// The wrapper below raises this on each redraw request. Tests compare it before and after one key,
// so requests left over from earlier keys don't matter.
int redisplaysRequested = 0;
}

// The linker's --wrap option gives these two their reserved names.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __real_glutPostRedisplay();

// Stands in for GLUT's glutPostRedisplay through the linker, counting, then asking GLUT.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" void __wrap_glutPostRedisplay() {
    ++redisplaysRequested;
    // The request still has to reach GLUT, or the frame that the first test waits for would not be
    // drawn.
    __real_glutPostRedisplay();
}

namespace {
// An arbitrary matrix no camera placement produces, to see whether a key replaced the modelview.
void loadSentinelModelview() {
    // glLoadMatrixf writes to whichever matrix is current, so the mode is set first.
    glMatrixMode(GL_MODELVIEW);
    // In OpenGL's column order this scales the axes by 2, 3 and 5 and translates by (7, 11, 13). A
    // camera's rotation columns have length 1, so none can match it.
    const GLfloat sentinel[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 5, 0, 7, 11, 13, 1};
    glLoadMatrixf(sentinel);
}

bool modelviewIsSentinel() {
    const auto m = currentMatrix(GL_MODELVIEW_MATRIX);
    // Must stay equal to the array in loadSentinelModelview. Small whole numbers are exact in a
    // float, so comparing bytes is reliable.
    const GLfloat sentinel[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 5, 0, 7, 11, 13, 1};
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is what is asked
    return std::memcmp(m.data(), sentinel, sizeof sentinel) == 0;
}

class KeyCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        resetViewer();
        reshapeWindow(model::windowWidth, model::windowHeight);
        // Handles the events left by the reshape before the counter is cleared, so that a frame
        // they cause is not mistaken for one that a key asked for.
        processWindowEvents();
        redisplaysRequested = 0;
    }
    void TearDown() override { resetViewer(); }
};

TEST_F(KeyCallbacks, EveryCharacterAsksForExactlyOneRedraw) {
    for (int key = 0; key < 256; ++key) {
        const int before = redisplaysRequested;
        handleKey(static_cast<unsigned char>(key), 17, 23);
        EXPECT_EQ(redisplaysRequested - before, 1) << "character " << key;
        EXPECT_TRUE(modelviewCurrentWithoutError()) << "character " << key;
    }
    // GLUT only marks the window as needing a redraw, so the 256 requests above merge into one
    // frame.
    EXPECT_EQ(processWindowEvents(), 1) << "pending redraws are drawn as one frame";
}

TEST_F(KeyCallbacks, EverySpecialKeyAsksForExactlyOneRedraw) {
    for (int key = 0; key < 256; ++key) {
        const int before = redisplaysRequested;
        handleSpecialKey(key, 17, 23);
        EXPECT_EQ(redisplaysRequested - before, 1) << "special key " << key;
        EXPECT_TRUE(modelviewCurrentWithoutError()) << "special key " << key;
    }
}

TEST_F(KeyCallbacks, OnlyCameraAndResetKeysReplaceTheModelview) {
    for (int key = 0; key < 256; ++key) {
        viewerState() = stateOf({0.5f, 0.25f, -1, 12, 34, 56, 0.6f, -0.8f, -2});
        loadSentinelModelview();
        handleKey(static_cast<unsigned char>(key), 0, 0);
        EXPECT_TRUE(modelviewCurrentWithoutError()) << "character " << key;
        if (model::placesCamera(model::character(static_cast<unsigned char>(key)))) {
            EXPECT_TRUE(
                matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor(valuesOf(viewerState()))))
                << "character " << key;
        } else {
            EXPECT_TRUE(modelviewIsSentinel()) << "character " << key << " replaced the modelview";
        }
    }
}

TEST_F(KeyCallbacks, SpecialKeysNeverReplaceTheModelview) {
    for (int key = 0; key < 256; ++key) {
        // Reloaded for each code, so one that replaces the matrix does not make the codes after it
        // fail too.
        loadSentinelModelview();
        handleSpecialKey(key, 0, 0);
        EXPECT_TRUE(modelviewIsSentinel()) << "special key " << key;
    }
}

// From a moved eye, each key that places the camera leaves it where the model's values after the
// key put it: a step of the eye, or a reset of what the key resets.
TEST_F(KeyCallbacks, CameraKeysPlaceTheCameraAtTheModelsEye) {
    const model::Values moved{0.5f, 0.25f, -1, 12, 34, 56, 1.4f, -2.6f, 3};
    for (const model::KeyRule& rule : model::keyRules) {
        if (rule.key.special || !rule.placesCamera) {
            continue;
        }
        viewerState() = stateOf(moved);
        loadSentinelModelview();
        handleKey(static_cast<unsigned char>(rule.key.code), 0, 0);
        EXPECT_TRUE(
            matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor(model::apply(moved, rule.key))))
            << model::describe(rule.key);
    }
}

TEST_F(KeyCallbacks, RefusedStepTowardsTheOriginStillRebuildsTheCamera) {
    model::Values belowTheFloor;
    belowTheFloor.eyeZ = model::eyeZFloor - 0.1f;
    viewerState() = stateOf(belowTheFloor);
    loadSentinelModelview();
    handleKey(static_cast<unsigned char>(model::eyeLoweringKey().code), 0, 0);
    EXPECT_EQ(viewerState().eyeZ, belowTheFloor.eyeZ);
    EXPECT_TRUE(matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor(belowTheFloor)));
}
// Gives the key to the program's callback for it, as GLUT does, with a mouse position of its own.
void callbackFor(model::Key key, int x, int y) {
    if (key.special) {
        handleSpecialKey(key.code, x, y);
    } else {
        handleKey(static_cast<unsigned char>(key.code), x, y);
    }
}

// Every key GLUT can hand the program (each of the 256 characters and 256 special codes), then
// each key the model binds, from a state away from the start: after each the state is the model's
// after both, each asked for exactly one redraw, and the modelview holds the camera of the last key
// that placed it (or the matrix from before both), so a key that only sets something up for the
// next is seen. The modifiers are none of the program's: it imports no way to ask GLUT for them
// (tests/contract/imports_test.cpp), so the key GLUT reports is all that a modifier changes.
TEST_F(KeyCallbacks, EveryKeyThenEachBoundKeyDoesWhatTheModelDoes) {
    const model::Values start{0.5f, 0.25f, -1, 12, 34, 56, 0.6f, -0.8f, -2};
    int pair = 0;
    for (const model::Key first : model::everyKey()) {
        for (const model::KeyRule& second : model::keyRules) {
            ++pair;
            viewerState() = stateOf(start);
            loadSentinelModelview();
            const int before = redisplaysRequested;
            callbackFor(first, pair % 1201 - 300, pair % 907 - 200);
            callbackFor(second.key, -pair, pair);
            const model::Values afterFirst = model::apply(start, first);
            const model::Values afterBoth = model::apply(afterFirst, second.key);
            const std::string which = model::describe(first) + " then " + model::describe(second.key);
            ASSERT_TRUE(stateIs(afterBoth)) << which;
            ASSERT_EQ(redisplaysRequested - before, 2) << which;
            if (second.placesCamera) {
                ASSERT_TRUE(matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor(afterBoth)))
                    << which;
            } else if (model::placesCamera(first)) {
                ASSERT_TRUE(matrixNear(currentMatrix(GL_MODELVIEW_MATRIX), model::viewFor(afterFirst)))
                    << which;
            } else {
                ASSERT_TRUE(modelviewIsSentinel()) << which << " replaced the modelview";
            }
        }
    }
    EXPECT_TRUE(modelviewCurrentWithoutError());
}
}  // namespace
