// Every key the session types (contract/outside_x.h: every character and special key GLUT reports,
// the keys the keymap lacks remapped onto spare keycodes, and every other key of the keymap but
// those that change the keyboard's state or act on the server) under each of the 32 combinations of
// Shift, Control and Alt held and Caps Lock and Num Lock on, end to end: after each round of keys
// under a combination, the picture is the reference drawing of the model's values after the keys
// GLUT reports for them (glutKeyFor), and the title is unchanged. A round whose values are those
// of the round before is held against that round's picture, which was held against the reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/viewer_test.h"
#include "harness/contract/outside_x.h"
#include "harness/model/viewer_model.h"
#include "harness/typing/glut_keys.h"

namespace {
class EveryCombination : public ViewerTest {};

TEST_F(EveryCombination, EachKeyUnderEachOfTheThirtyTwoDoesWhatTheKeyGlutReportsDoes) {
    // The program takes each round's keys before the next (an unbound key's frame, after which it
    // stops drawing), and no frame is held back for more than this.
    ViewerOptions options;
    options.quietSeconds = 0.02;
    ASSERT_NO_FATAL_FAILURE(start(options));
    // No key is repeated while it is down: the server's first repeat after a minute.
    ASSERT_TRUE(setAutoRepeat(*viewer, 60000, 25));
    TitleWatch title(*viewer);
    model::Values values, checked;
    Picture last = picture();
    int rounds = 0;
    const std::size_t presses =
        typeEveryKeyUnderEveryCombination(*viewer, [&](unsigned modifiers, const std::vector<Keysym>& keys) {
            for (const Keysym k : keys) {
                if (const auto reported = glutKeyFor(k, modifiers)) {
                    values = model::apply(values, *reported);
                }
            }
            const std::string label =
                "round " + std::to_string(++rounds) + ", modifiers " + std::to_string(modifiers);
            const bool same = model::sameValues(values, checked);
            const Picture now = picture();
            const bool drawn = same ? samePicture(now, last) : static_cast<bool>(showsAxes(values, label));
            EXPECT_TRUE(drawn) << label << ": " << model::describe(values);
            EXPECT_EQ(title.changes(), 0) << label;
            checked = values;
            last = now;
            return drawn;
        });
    ASSERT_GT(presses, 0u) << viewer->waitFailure;
    EXPECT_EQ(windowTitle(*viewer), model::windowTitle);
}
}  // namespace
