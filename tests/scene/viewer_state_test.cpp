// The viewer state record against the model's list of fields: the same fields, by name, in the same
// order, and nothing else in the record; its start and its reset are the model's.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "harness/unit/state_check.h"
#include "scene/viewer_state.h"

namespace {
std::size_t offsetOf(ProgramMember field) {
    static const ViewerState record{};
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&(record.*field)) -
                                    reinterpret_cast<const char*>(&record));
}

// Declared first so that it also holds when every test runs in one process.
TEST(ViewerState, StartsAtTheModelsStart) { EXPECT_TRUE(stateIs(model::Values{})); }

TEST(ViewerState, HasTheModelsFieldsByNameAndInOrder) {
    const std::size_t fields = std::size(programFields);
    for (std::size_t i = 0; i < std::max(fields, model::valueFields.size()); ++i) {
        const std::string program = i < fields ? programFields[i].name : "nothing";
        const std::string model = i < model::valueFields.size() ? model::valueFields[i].name : "nothing";
        EXPECT_EQ(program, model) << "field " << i << " of the program's state (harness/unit/state_check.h "
                                  << "names the record's fields) against the model's valueFields";
    }
}

// Every float of the record is one of programFields, in their order: a field the record has and
// the list does not, or a field of another type, fails here.
TEST(ViewerState, HoldsItsNamedFieldsAndNothingElse) {
    for (std::size_t i = 0; i < std::size(programFields); ++i) {
        EXPECT_EQ(offsetOf(programFields[i].field), i * sizeof(float)) << programFields[i].name;
    }
    EXPECT_EQ(sizeof(ViewerState), std::size(programFields) * sizeof(float))
        << "the record holds more than the fields named in harness/unit/state_check.h";
}

TEST(ViewerState, ResetReturnsEveryValueToTheModelsStart) {
    viewerState() = stateOf(model::distinctValues());
    ASSERT_TRUE(stateIs(model::distinctValues()));
    resetViewer();
    EXPECT_TRUE(stateIs(model::Values{}));
}
}  // namespace
