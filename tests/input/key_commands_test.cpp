// What each key does to the viewer state, in single precision, without a window.
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <cmath>
#include <string>

#include "input/key_commands.h"
#include "scene/viewer_state.h"

namespace {
using Field = float ViewerState::*;

const ViewerState distinctStart{1.25f, -2.5f, 3.75f, 10, -20, 30, 0.4f, -0.6f, 2};

std::string describe(int key) { return "key code " + std::to_string(key); }

// Every field of `actual` equals the same field of `expected` exactly.
void expectSameState(const ViewerState& actual, const ViewerState& expected, const std::string& context) {
    const Field fields[] = {&ViewerState::translateX, &ViewerState::translateY, &ViewerState::translateZ,
                            &ViewerState::angleX,     &ViewerState::angleY,     &ViewerState::angleZ,
                            &ViewerState::eyeX,       &ViewerState::eyeY,       &ViewerState::eyeZ};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(actual.*fields[i], expected.*fields[i]) << context << ", field " << i;
    }
}

struct CharacterCase {
    unsigned char key;
    Field field;  // nullptr: nothing changes
    float step;
    bool rebuildsCamera;
};

const CharacterCase characterCases[] = {
    {'x', &ViewerState::angleX, -0.5f, false},
    {'X', &ViewerState::angleX, 0.5f, false},
    {'y', &ViewerState::angleY, -0.5f, false},
    {'Y', &ViewerState::angleY, 0.5f, false},
    {'z', &ViewerState::angleZ, -0.5f, false},
    {'Z', &ViewerState::angleZ, 0.5f, false},
    {'b', &ViewerState::angleX, -90.0f, false},
    {'B', &ViewerState::angleX, 90.0f, false},
    {'n', &ViewerState::angleY, -90.0f, false},
    {'N', &ViewerState::angleY, 90.0f, false},
    {'m', &ViewerState::angleZ, -90.0f, false},
    {'M', &ViewerState::angleZ, 90.0f, false},
    {'j', &ViewerState::eyeX, -0.2f, true},
    {'J', &ViewerState::eyeX, 0.2f, true},
    {'k', &ViewerState::eyeY, -0.2f, true},
    {'K', &ViewerState::eyeY, 0.2f, true},
    {'l', &ViewerState::eyeZ, -0.2f, true},
    {'L', &ViewerState::eyeZ, 0.2f, true},
    // Unbound characters: digits, space, Escape, NUL, DEL, 255, and letters of no command.
    {'0', nullptr, 0, false},
    {'9', nullptr, 0, false},
    {' ', nullptr, 0, false},
    {27, nullptr, 0, false},
    {0, nullptr, 0, false},
    {127, nullptr, 0, false},
    {255, nullptr, 0, false},
    {'a', nullptr, 0, false},
    {'q', nullptr, 0, false},
    {'\r', nullptr, 0, false},
    {'+', nullptr, 0, false},
};

TEST(CharacterKeys, EachMovesOnlyItsFieldByItsStep) {
    for (const CharacterCase& c : characterCases) {
        viewerState() = distinctStart;
        const bool rebuilds = applyCharacterKey(c.key);
        ViewerState expected = distinctStart;
        if (c.field != nullptr) {
            expected.*c.field = distinctStart.*c.field + c.step;
        }
        expectSameState(viewerState(), expected, describe(c.key));
        EXPECT_EQ(rebuilds, c.rebuildsCamera) << describe(c.key);
    }
}

TEST(CharacterKeys, BothResetKeysZeroEverythingAndRebuildTheCamera) {
    for (unsigned char key : {'o', 'O'}) {
        viewerState() = distinctStart;
        EXPECT_TRUE(applyCharacterKey(key));
        expectSameState(viewerState(), ViewerState{}, describe(key));
    }
}

TEST(CharacterKeys, EveryUnboundCharacterChangesNothing) {
    const std::string bound = "xXyYzZbBnNmMjJkKlLoO";
    for (int key = 0; key < 256; ++key) {
        if (bound.find(static_cast<char>(key)) != std::string::npos) {
            continue;
        }
        viewerState() = distinctStart;
        EXPECT_FALSE(applyCharacterKey(static_cast<unsigned char>(key))) << describe(key);
        expectSameState(viewerState(), distinctStart, describe(key));
    }
}

struct SpecialCase {
    int key;
    Field field;
    float step;
};

const SpecialCase specialCases[] = {
    {GLUT_KEY_LEFT, &ViewerState::translateX, -0.1f},
    {GLUT_KEY_RIGHT, &ViewerState::translateX, 0.1f},
    {GLUT_KEY_UP, &ViewerState::translateY, 0.1f},
    {GLUT_KEY_DOWN, &ViewerState::translateY, -0.1f},
    {GLUT_KEY_PAGE_UP, &ViewerState::translateZ, -0.1f},
    {GLUT_KEY_PAGE_DOWN, &ViewerState::translateZ, 0.1f},
    {GLUT_KEY_F1, nullptr, 0},
    {GLUT_KEY_F12, nullptr, 0},
    {GLUT_KEY_HOME, nullptr, 0},
    {GLUT_KEY_END, nullptr, 0},
    {GLUT_KEY_INSERT, nullptr, 0},
    {0, nullptr, 0},
    {99, nullptr, 0},
    {255, nullptr, 0},
};

TEST(SpecialKeys, EachMovesOnlyItsTranslationByTheStep) {
    for (const SpecialCase& c : specialCases) {
        viewerState() = distinctStart;
        applySpecialKey(c.key);
        ViewerState expected = distinctStart;
        if (c.field != nullptr) {
            expected.*c.field = distinctStart.*c.field + c.step;
        }
        expectSameState(viewerState(), expected, describe(c.key));
    }
}

struct RepeatCase {
    const char* name;
    int presses;
    bool special;
    int key;
    Field field;
    float expected;
};

// The steps are single-precision constants and each result is rounded to single precision.
const RepeatCase repeatCases[] = {
    {"ten tenths give the float after 1", 10, true, GLUT_KEY_RIGHT, &ViewerState::translateX,
     std::nextafter(1.0f, 2.0f)},
    {"five fifths give exactly 1", 5, false, 'J', &ViewerState::eyeX, 1.0f},
    {"four quarter turns give 360", 4, false, 'B', &ViewerState::angleX, 360.0f},
    {"angles are not wrapped", 9, false, 'N', &ViewerState::angleY, 810.0f},
    {"angles fall below -360", 5, false, 'm', &ViewerState::angleZ, -450.0f},
};

TEST(RepeatedKeys, AccumulateInSinglePrecision) {
    for (const RepeatCase& c : repeatCases) {
        resetViewer();
        for (int i = 0; i < c.presses; ++i) {
            if (c.special) {
                applySpecialKey(c.key);
            } else {
                applyCharacterKey(static_cast<unsigned char>(c.key));
            }
        }
        EXPECT_EQ(viewerState().*c.field, c.expected) << c.name;
    }
    EXPECT_EQ(std::nextafter(1.0f, 2.0f), 1.0000001f);
}

TEST(EyeFloor, SeventyOnePressesApproachThenTheEyeStops) {
    resetViewer();
    for (int i = 0; i < 71; ++i) {
        const float before = viewerState().eyeZ;
        EXPECT_TRUE(applyCharacterKey('l'));
        EXPECT_LT(viewerState().eyeZ, before) << "press " << i + 1;
    }
    const float floor = viewerState().eyeZ;
    EXPECT_NEAR(floor, -14.19999f, 1e-5f);
    EXPECT_GE(double{floor} + 15.0, 0.8);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(applyCharacterKey('l')) << "a refused step still rebuilds the camera";
        EXPECT_EQ(viewerState().eyeZ, floor);
    }
    applyCharacterKey('L');
    EXPECT_EQ(viewerState().eyeZ, floor + 0.2f);
}

TEST(EyeFloor, ExactlyMinusFourteenIsStillLowered) {
    resetViewer();
    viewerState().eyeZ = -14.0f;
    applyCharacterKey('l');
    EXPECT_EQ(viewerState().eyeZ, -14.0f - 0.2f);
    viewerState().eyeZ = std::nextafter(-14.0f, -15.0f);
    applyCharacterKey('l');
    EXPECT_EQ(viewerState().eyeZ, std::nextafter(-14.0f, -15.0f));
}

TEST(EyeFloor, RaisingHasNoLimit) {
    resetViewer();
    viewerState().eyeZ = 1.0e6f;
    applyCharacterKey('L');
    EXPECT_EQ(viewerState().eyeZ, 1.0e6f + 0.2f);
}
}  // namespace
