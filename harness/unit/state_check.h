// The program's viewer state beside the viewer model's values: the record's fields by the names of
// the model's list of fields (model::valueFields), the conversions both ways through that list, and
// a check that the state holds exactly the values the model gives. Limits: C++ cannot list a
// record's members, so programFields names them here, once; the viewer state's own test holds it
// against the record (every float of the record, in order) and against the model's list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "harness/model/viewer_model.h"
#include "scene/viewer_state.h"

// One of the program's state's values, as a member of its record.
using ProgramMember = float ViewerState::*;

struct ProgramField {
    const char* name;
    ProgramMember field;
};
inline constexpr ProgramField programFields[] = {
    {"translateX", &ViewerState::translateX},
    {"translateY", &ViewerState::translateY},
    {"translateZ", &ViewerState::translateZ},
    {"angleX", &ViewerState::angleX},
    {"angleY", &ViewerState::angleY},
    {"angleZ", &ViewerState::angleZ},
    {"eyeX", &ViewerState::eyeX},
    {"eyeY", &ViewerState::eyeY},
    {"eyeZ", &ViewerState::eyeZ},
};

// The program's field of the model's name; nullptr where the program has none.
inline const ProgramField* programField(const char* name) {
    const auto found = std::find_if(std::begin(programFields), std::end(programFields),
                                    [&](const ProgramField& f) { return std::strcmp(f.name, name) == 0; });
    return found == std::end(programFields) ? nullptr : found;
}

// The model's values of a state: each model field from the program's field of its name (the model's
// start value where the program has none, which the viewer state's test reports).
inline model::Values valuesOf(const ViewerState& s) {
    model::Values values;
    for (const model::ValueField& f : model::valueFields) {
        if (const ProgramField* p = programField(f.name)) {
            values.*f.field = s.*p->field;
        }
    }
    return values;
}

// The state of the model's values, every field by its name; a field the model does not know keeps
// the program's start value.
inline ViewerState stateOf(const model::Values& v) {
    ViewerState state{};
    for (const model::ValueField& f : model::valueFields) {
        if (const ProgramField* p = programField(f.name)) {
            state.*p->field = v.*f.field;
        }
    }
    return state;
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
