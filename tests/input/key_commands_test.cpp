// What each key does to the viewer state, in single precision, without a window, held against the
// key rules of the viewer model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>

#include "harness/model/viewer_model.h"
#include "harness/unit/state_check.h"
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

// States beyond what presses reach in reasonable time, set directly: every field at each of these,
// and every key, bound or not, from each; the program's state is the model's after the key.
TEST(Keys, EveryKeyFromStatesUpToTheLargestFloatsDoesWhatTheModelDoes) {
    const float extremes[] = {FLT_MAX,
                              -FLT_MAX,
                              std::nextafter(FLT_MAX, 0.0f),
                              1e30f,
                              -1e30f,
                              16777216.0f,
                              -16777216.0f,
                              std::nextafter(16777216.0f, 0.0f),
                              2147483648.0f,
                              -2147483648.0f,
                              4194304.0f,
                              -4194304.0f,
                              FLT_MIN,
                              -FLT_MIN,
                              std::numeric_limits<float>::denorm_min(),
                              -0.0f,
                              model::eyeZFloor,
                              std::nextafter(model::eyeZFloor, 0.0f),
                              std::nextafter(model::eyeZFloor, -100.0f)};
    for (const float value : extremes) {
        model::Values start;
        for (const model::ValueField& f : model::valueFields) {
            start.*f.field = value;
        }
        for (const model::Key key : model::everyKey()) {
            viewerState() = stateOf(start);
            const bool placesCamera = press(key);
            EXPECT_EQ(placesCamera, model::placesCamera(key)) << model::describe(key) << " from " << value;
            EXPECT_TRUE(stateIs(model::apply(start, key))) << model::describe(key) << " from " << value;
        }
    }
}
// Adds a step to 0 the given number of times in single precision, each sum rounded to a float, as
// the documentation says the keys do; independent of the model's and the program's arithmetic.
float singlePrecisionSum(float step, int presses) {
    // Stored after each step, as the program stores each value: on i386's x87 a sum kept in a
    // register would carry more precision than a float.
    volatile float sum = 0;
    for (int i = 0; i < presses; ++i) {
        sum = sum + step;
    }
    return sum;
}

// The size of the largest or the smallest step of the model's stepping keys.
float stepSize(bool largest) {
    float found = largest ? 0 : INFINITY;
    for (const model::KeyRule& rule : model::keyRules) {
        if (rule.field != nullptr && !rule.refusedBelowFloor) {
            found = largest ? std::max(found, std::fabs(rule.step)) : std::min(found, std::fabs(rule.step));
        }
    }
    return found;
}

// Presses the key of a rule from the start and returns the program's value of its field.
float afterPresses(const model::KeyRule& rule, int presses) {
    resetViewer();
    for (int i = 0; i < presses; ++i) {
        press(rule.key);
    }
    return valuesOf(viewerState()).*rule.field;
}

// Every stepping key, pressed as often as the smallest step needs to pass 1 and the largest to
// pass a whole turn: each result rounded to single precision, so that the sums carry the rounding
// error of every step, and never wrapped or clamped.
TEST(RepeatedKeys, AccumulateInSinglePrecisionWithoutWrapping) {
    const int presses = static_cast<int>(std::ceil(std::max(1 / stepSize(false), 360 / stepSize(true)))) + 1;
    for (const model::KeyRule& rule : model::keyRules) {
        if (rule.field == nullptr || rule.refusedBelowFloor) {
            continue;
        }
        EXPECT_EQ(afterPresses(rule, presses), singlePrecisionSum(rule.step, presses))
            << presses << " presses of " << model::describe(rule.key);
    }
}

// The documented consequences of single precision, each for the step it names; a model without
// such a step skips the case and says so.
struct RoundingCase {
    const char* name = "";
    float step = 0;  // the step that the case is about, as a single-precision constant
    int presses = 0;
    float expected = 0;
};
const RoundingCase roundingCases[] = {
    {"ten steps of the float nearest 0.1 give the float after 1", 0.1f, 10, std::nextafter(1.0f, 2.0f)},
    {"five steps of the float nearest 0.2 give exactly 1", 0.2f, 5, 1.0f},
    {"four quarter turns give a whole turn, not 0", 90.0f, 4, 360.0f},
};

const model::KeyRule* ruleStepping(float step) {
    for (const model::KeyRule& rule : model::keyRules) {
        if (rule.field != nullptr && !rule.refusedBelowFloor && rule.step == step) {
            return &rule;
        }
    }
    return nullptr;
}

TEST(RepeatedKeys, RoundLikeSinglePrecisionConstants) {
    int checked = 0;
    for (const RoundingCase& c : roundingCases) {
        const model::KeyRule* rule = ruleStepping(c.step);
        if (rule == nullptr) {
            std::cout << "no key steps by " << c.step << ", so this case does not apply: " << c.name << "\n";
            continue;
        }
        EXPECT_EQ(afterPresses(*rule, c.presses), c.expected)
            << c.name << ", with " << model::describe(rule->key);
        ++checked;
    }
    if (checked == 0) {
        GTEST_SKIP() << "the model has none of the steps that these cases are about";
    }
}

// The step of a key the model binds to one; 0, and a failure, for a key it binds to none (the model
// without a key that lowers or raises the eye).
float stepOf(model::Key key) {
    const model::KeyRule* rule = model::ruleFor(key);
    if (rule == nullptr) {
        ADD_FAILURE() << "the model binds " << model::describe(key) << " to no step";
        return 0;
    }
    return rule->step;
}

// As many presses as the model lowers the eye for, each lowering it, the last one past the floor.
TEST(EyeFloor, PressesApproachTheFloorThenTheEyeStops) {
    const model::Key lower = model::eyeLoweringKey(), raise = model::eyeRaisingKey();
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
    const model::Key lower = model::eyeLoweringKey();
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
    const model::Key raise = model::eyeRaisingKey();
    resetViewer();
    viewerState().eyeZ = 1.0e6f;
    press(raise);
    EXPECT_EQ(viewerState().eyeZ, 1.0e6f + stepOf(raise));
}
}  // namespace
