// The viewer state record: its layout, its start and its reset.
#include <gtest/gtest.h>

#include <cstddef>

#include "harness/unit/state_check.h"
#include "scene/viewer_state.h"

namespace {
// Nine 32-bit floats in the order translation, angles, eye.
static_assert(sizeof(ViewerState) == 9 * sizeof(float));
static_assert(offsetof(ViewerState, translateX) == 0 * sizeof(float));
static_assert(offsetof(ViewerState, translateZ) == 2 * sizeof(float));
static_assert(offsetof(ViewerState, angleX) == 3 * sizeof(float));
static_assert(offsetof(ViewerState, angleZ) == 5 * sizeof(float));
static_assert(offsetof(ViewerState, eyeX) == 6 * sizeof(float));
static_assert(offsetof(ViewerState, eyeZ) == 8 * sizeof(float));

// Declared first so that it also holds when every test runs in one process.
TEST(ViewerState, StartsWithEveryValueZero) { EXPECT_TRUE(stateIs(model::Values{})); }

TEST(ViewerState, ResetSetsEveryValueToZero) {
    viewerState() = {1.5f, -2, 3, 720.5f, -90, 0.5f, 7, -8, -14.2f};
    resetViewer();
    EXPECT_TRUE(stateIs(model::Values{}));
}
}  // namespace
