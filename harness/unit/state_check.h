// The program's viewer state beside the viewer model's values: the same nine fields, by name, and
// a check that the state holds exactly the values the model gives.
#pragma once

#include <gtest/gtest.h>

#include "harness/model/viewer_model.h"
#include "scene/viewer_state.h"

inline model::Values valuesOf(const ViewerState& s) {
    return {s.translateX, s.translateY, s.translateZ, s.angleX, s.angleY, s.angleZ, s.eyeX, s.eyeY, s.eyeZ};
}

// In the record's order, which the viewer state's own test pins field by field.
inline ViewerState stateOf(const model::Values& v) {
    return {v.translateX, v.translateY, v.translateZ, v.angleX, v.angleY, v.angleZ, v.eyeX, v.eyeY, v.eyeZ};
}

// Every field of the program's state, each read by name, equals the model's exactly; names the
// first that does not.
inline ::testing::AssertionResult stateIs(const model::Values& expected) {
    const model::Values actual = valuesOf(viewerState());
    for (const model::ValueField& f : model::valueFields) {
        if (!(actual.*f.field == expected.*f.field)) {
            return ::testing::AssertionFailure()
                   << f.name << " is " << actual.*f.field << ", the key rules give " << expected.*f.field;
        }
    }
    return ::testing::AssertionSuccess();
}
