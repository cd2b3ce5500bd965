// Every key the session types (contract/outside_x.h: every character and special key GLUT reports,
// the keys the keymap lacks remapped onto spare keycodes, and every other key of the keymap but
// those that change the keyboard's state or act on the server) under each of the 32 combinations of
// Shift, Control and Alt held and Caps Lock and Num Lock on, end to end, held to the model after
// each round as contract/every_combination.h says; the Windows build meets the same session under
// Wine (tests/windows/wine_viewer_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "e2e/viewer_test.h"
#include "harness/contract/every_combination.h"
#include "harness/model/viewer_model.h"

namespace {
class EveryCombination : public ViewerTest {};

TEST_F(EveryCombination, EachKeyUnderEachOfTheThirtyTwoDoesWhatTheKeyGlutReportsDoes) {
    // The program takes each round's keys before the next (an unbound key's frame, after which it
    // stops drawing), and no frame is held back for more than this.
    ViewerOptions options;
    options.quietSeconds = 0.02;
    ASSERT_NO_FATAL_FAILURE(start(options));
    checkEveryKeyUnderEveryCombination(*viewer, [&](const model::Values& values, const std::string& label) {
        return showsAxes(values, label);
    });
}
}  // namespace
