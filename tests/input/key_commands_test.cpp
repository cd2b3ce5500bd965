// What each key does to the viewer state, in single precision, without a window, held against the
// key rules of the viewer model.
#include <gtest/gtest.h>

#include <cmath>

#include "harness/state_check.h"
#include "harness/viewer_model.h"
#include "input/key_commands.h"
#include "scene/viewer_state.h"

namespace {
const model::Values distinctStart{1.25f, -2.5f, 3.75f, 10, -20, 30, 0.4f, -0.6f, 2};

// Gives the key to the program as GLUT would; returns whether the program asks for the camera to
// be placed again (special keys never do).
bool press(model::Key key) {
    if (key.special) {
        applySpecialKey(key.code);
        return false;
    }
    return applyCharacterKey(static_cast<unsigned char>(key.code));
}

// Every one of the 512 codes, bound or not: exactly the model's change (its field by its step, or
// all nine to 0 for a reset, or nothing) and its camera flag.
TEST(Keys, EachMovesOnlyItsFieldByItsStep) {
    for (const model::Key key : model::everyKey()) {
        viewerState() = stateOf(distinctStart);
        const bool placesCamera = press(key);
        EXPECT_TRUE(stateIs(model::apply(distinctStart, key))) << model::describe(key);
        EXPECT_EQ(placesCamera, model::placesCamera(key)) << model::describe(key);
    }
}

struct RepeatCase {
    const char* name = "";
    int presses = 0;
    model::Key key;
    model::StateField field = nullptr;
    float expected = 0;
};

// The steps are single-precision constants and each result is rounded to single precision.
const RepeatCase repeatCases[] = {
    {"ten tenths give the float after 1", 10, model::specialKey(model::keyRight), &model::Values::translateX,
     std::nextafter(1.0f, 2.0f)},
    {"five fifths give exactly 1", 5, model::character('J'), &model::Values::eyeX, 1.0f},
    {"four quarter turns give 360", 4, model::character('B'), &model::Values::angleX, 360.0f},
    {"angles are not wrapped", 9, model::character('N'), &model::Values::angleY, 810.0f},
    {"angles fall below -360", 5, model::character('m'), &model::Values::angleZ, -450.0f},
};

TEST(RepeatedKeys, AccumulateInSinglePrecision) {
    for (const RepeatCase& c : repeatCases) {
        resetViewer();
        model::Values expected;
        for (int i = 0; i < c.presses; ++i) {
            press(c.key);
            expected = model::apply(expected, c.key);
        }
        EXPECT_EQ(valuesOf(viewerState()).*c.field, c.expected) << c.name;
        EXPECT_EQ(expected.*c.field, c.expected) << c.name << ", in the model";
    }
    EXPECT_EQ(std::nextafter(1.0f, 2.0f), 1.0000001f);
}

const model::Key lower = model::character('l'), raise = model::character('L');

float stepOf(model::Key key) { return model::ruleFor(key)->step; }

// As many presses as the model lowers the eye for, each lowering it, the last one past the floor.
TEST(EyeFloor, PressesApproachTheFloorThenTheEyeStops) {
    resetViewer();
    model::Values expected;
    int presses = 0;
    for (; model::apply(expected, lower).eyeZ < expected.eyeZ && presses < 100000; ++presses) {
        const float before = viewerState().eyeZ;
        EXPECT_TRUE(press(lower));
        expected = model::apply(expected, lower);
        EXPECT_TRUE(stateIs(expected)) << "press " << presses + 1;
        EXPECT_LT(viewerState().eyeZ, before) << "press " << presses + 1;
    }
    const float floor = viewerState().eyeZ;
    EXPECT_LT(floor, model::eyeZFloor) << "after " << presses << " presses";
    EXPECT_GE(floor, model::eyeZFloor + stepOf(lower)) << "after " << presses << " presses";
    EXPECT_GT(static_cast<double>(floor) + model::restingEyeZ, 0) << "the eye stops short of the origin";
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(press(lower)) << "a refused step still rebuilds the camera";
        expected = model::apply(expected, lower);
        EXPECT_TRUE(stateIs(expected)) << "refused press " << i + 1;
        EXPECT_EQ(viewerState().eyeZ, floor);
    }
    press(raise);
    EXPECT_TRUE(stateIs(model::apply(expected, raise)));
}

TEST(EyeFloor, ExactlyTheFloorIsStillLowered) {
    resetViewer();
    viewerState().eyeZ = model::eyeZFloor;
    press(lower);
    EXPECT_EQ(viewerState().eyeZ, model::eyeZFloor + stepOf(lower));
    const float below = std::nextafter(model::eyeZFloor, model::eyeZFloor - 1);
    viewerState().eyeZ = below;
    press(lower);
    EXPECT_EQ(viewerState().eyeZ, below);
}

TEST(EyeFloor, RaisingHasNoLimit) {
    resetViewer();
    viewerState().eyeZ = 1.0e6f;
    press(raise);
    EXPECT_EQ(viewerState().eyeZ, 1.0e6f + stepOf(raise));
}
}  // namespace
