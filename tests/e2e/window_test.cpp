// The window as the X server sees it, what the command line does to it, keys without a binding,
// a window manager resizing it, and screens of today's densities.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"

namespace {
// Checks the viewer's window from outside, through the X server, and its pictures against the
// model's. The cases share one pattern: start the viewer, change something (arguments, keys,
// window size or screen density), then compare the picture with the one the model's values call
// for or with one read earlier. Keys are looked up by the action they do, so a case first makes
// sure that the model has a key for it. The parameterised suites take their cases from tables, and
// the fixture's own checks run after each.
class Window : public ViewerTest {};

TEST_F(Window, IsTheOneWindowOfTheModelsTitleSizeAndDisplayMode) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(windowTitle(*viewer), model::windowTitle);
    EXPECT_EQ(viewer->openedAt.width, model::windowWidth);
    EXPECT_EQ(viewer->openedAt.height, model::windowHeight);
    const WindowVisual visual = windowVisual(*viewer);
    EXPECT_TRUE(visual.glCapable);
    EXPECT_TRUE(visual.trueColor);
    EXPECT_TRUE(visual.rgba);
    EXPECT_EQ(visual.doubleBuffered, model::doubleBuffered);
    // The colour depths are lower limits, as a server may offer deeper visuals; the depth, stencil
    // and accumulation sizes below must match exactly.
    EXPECT_GE(visual.redBits, model::leastColourBits);
    EXPECT_GE(visual.greenBits, model::leastColourBits);
    EXPECT_GE(visual.blueBits, model::leastColourBits);
    EXPECT_EQ(visual.depthBits, model::depthBits) << "the visual has a depth buffer";
    EXPECT_EQ(visual.stencilBits, model::stencilBits) << "the visual has a stencil buffer";
    EXPECT_EQ(visual.accumRedBits, model::accumulationBits) << "the visual has an accumulation buffer";
    int viewable = 0;
    // Top-level windows that are not viewable are passed over. The check in the loop names a
    // viewable stranger, and the count after it also catches the viewer's own window not being
    // viewable.
    for (const TopLevelWindow& w : topLevelWindows(*viewer)) {
        viewable += w.viewable ? 1 : 0;
        EXPECT_TRUE(!w.viewable || w.id == viewer->window) << "another window: \"" << w.title << "\"";
    }
    EXPECT_EQ(viewable, 1);
    EXPECT_TRUE(showsAxes({}));
}

// One command line and what it should do to the window; the title, size and picture are expected
// to be the usual ones in each case.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    bool displayOnCommandLine;  // the server given as "-display NAME", with DISPLAY unset
    // Left empty where the position is not part of the case; the test compares it only when both
    // are set.
    std::optional<int> x, y;    // where -geometry puts the window (no window manager moves it)
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
const CommandLineCase commandLineCases[] = {
    {"GeometryPlacesTheWindowButDoesNotChangeTheSize", {"-geometry", "200x200+10+10"}, false, 10, 10},
    {"GeometryPositionAlonePlacesTheWindow", {"-geometry", "+37+52"}, false, 37, 52},
    {"DisplayOptionOpensTheWindowOnThatServer", {}, true, std::nullopt, std::nullopt},
    {"UnknownArgumentsAreIgnored", {"--frobnicate", "stray", "-q", "42", "--", "file.txt"}, false, {}, {}},
    {"GlutOptionsAndUnknownOnesTogether", {"-sync", "-unknown-option", "x=1"}, false, {}, {}},
};

class CommandLine : public ViewerTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, OpensTheUsualWindowAndPicture) {
    ViewerOptions options;
    options.arguments = GetParam().arguments;
    options.displayOnCommandLine = GetParam().displayOnCommandLine;
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_EQ(viewer->openedAt.width, model::windowWidth);
    EXPECT_EQ(viewer->openedAt.height, model::windowHeight);
    // For "+37+52" the window must have opened at x = 37, y = 52. This is the position recorded at
    // opening, not a later one.
    if (GetParam().x && GetParam().y) {
        EXPECT_EQ(viewer->openedAt.x, *GetParam().x);
        EXPECT_EQ(viewer->openedAt.y, *GetParam().y);
    }
    EXPECT_EQ(windowTitle(*viewer), model::windowTitle);
    EXPECT_TRUE(showsAxes({}));
    // One turn shows that the program still takes keys after these arguments, not only that it
    // opened properly. The expected values come from the same words that are typed.
    const std::vector<std::string> turn = wordsFor({{"the coarse turn about y, forward"}});
    ASSERT_FALSE(turn.empty()) << "no key of the model's rules does the coarse turn about y, forward";
    ASSERT_NO_FATAL_FAILURE(type(turn));
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(turn))));
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, ::testing::ValuesIn(commandLineCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Keys the program binds nothing to: the picture stays, pixel for pixel, and the program runs on.
const char* const unboundKeys[] = {"0123456789", "space",  "Escape", "F1",     "F12",       "Home", "End",
                                   "Insert",     "Delete", "Tab",    "Return", "BackSpace", "aAqQ", "KP_Add"};

// Brings the viewer to a known state, types each unbound key and compares with a single earlier
// picture, then types one bound key to see that the state underneath is unchanged.
TEST_F(Window, KeysWithoutABindingChangeNothingAndEndNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Away from the start, so that a key that reset everything would show too.
    const std::vector<std::string> setUp = wordsFor({{"the coarse turn about y, forward", 5},
                                                     {"the fine turn about x, forward", 5},
                                                     {"the move along x, forward", 3}});
    const std::vector<std::string> last = wordsFor({{"the coarse turn about z, forward"}});
    ASSERT_FALSE(setUp.empty() || last.empty())
        << "no key of the model's rules does one of the case's actions";
    ASSERT_NO_FATAL_FAILURE(type(setUp));
    // Read once, before the loop, so small changes that add up over several keys would show as
    // well.
    const Picture before = picture();
    for (const char* key : unboundKeys) {
        SCOPED_TRACE(key);
        for (const Keysym keysym : typedKeys(key)) {
            // Guards the table against the model: if a rule is later added for one of these keys,
            // the case stops here rather than blame the program. A keysym that has no GLUT key
            // passes.
            const std::optional<model::Key> glutKey = glutKeyFor(keysym);
            ASSERT_TRUE(!glutKey || model::ruleFor(*glutKey) == nullptr) << "bound in the model";
        }
        // type expects a frame in answer to these keys too, so the picture compared next is one
        // drawn after the key.
        ASSERT_NO_FATAL_FAILURE(type({key}));
        EXPECT_EQ(differingPixels(picture(), before), 0);
        ASSERT_TRUE(isRunning(*viewer)) << describe(viewer->status);
    }
    ASSERT_NO_FATAL_FAILURE(type(last));
    // The expected values leave out the unbound keys. Had one of them changed a value without a
    // visible sign, the picture after the last turn could reveal it.
    std::vector<std::string> all = setUp;
    all.insert(all.end(), last.begin(), last.end());
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(all))));
}

// A size to give the window; whatever it is, the window is later brought back to its first size
// and judged there.
struct ResizeCase {
    const char* name;
    int width, height;
    bool judged;  // small enough to read whole and judge; else it only has to survive
};

void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

const ResizeCase resizeCases[] = {
    {"Wide", 900, 600, true},
    {"Tall", 600, 900, true},
    {"OnePixel", 1, 1, false},
    {"HugerThanTheScreen", 4000, 4000, false},
};

class Resized : public ViewerTest, public ::testing::WithParamInterface<ResizeCase> {};

// Turns the axes, resizes the window, and resets the values by key, so that the picture at the new
// size can be held against the start values. Going back to the first size must then give the first
// picture again.
TEST_P(Resized, KeepsItsProportionsCentredAndGoesOn) {
    const ResizeCase& c = GetParam();
    const model::KeyRule* reset = model::ruleResetting(model::allValues);
    // The reset is typed below as a one-character word, which a special key has no way to give.
    // Skipping happens before start, so no viewer exists in that case.
    if (reset == nullptr || reset->key.special) {
        GTEST_SKIP() << "the case goes back to the start picture with a character key that resets every "
                        "value, and the model has none";
    }
    const std::string resetWord(1, static_cast<char>(reset->key.code));
    ASSERT_NO_FATAL_FAILURE(start());
    // From here on the name means this picture and hides the fixture's method, which has already
    // been called.
    const Picture start = picture();
    const std::vector<std::string> turns =
        wordsFor({{"the fine turn about x, forward", 3}, {"the fine turn about y, forward", 3}});
    ASSERT_FALSE(turns.empty()) << "no key of the model's rules does a fine turn about x or y, forward";
    // Moves away from the start values, so the reset typed later has something to undo.
    ASSERT_NO_FATAL_FAILURE(type(turns));
    ASSERT_TRUE(resizeWindow(*viewer, c.width, c.height)) << "not resized to " << c.width << "x" << c.height;
    ASSERT_TRUE(isRunning(*viewer)) << describe(viewer->status);
    if (c.judged) {
        ASSERT_NO_FATAL_FAILURE(type({resetWord}));
        EXPECT_TRUE(showsAxes({}));
        // This checks the model's own projection, not the window: at 900 × 600 the origin must
        // fall on (450, 300). The picture comparison above ties the viewer to the model.
        const WindowPoint origin = model::projectPoint({}, c.width, c.height, {0, 0, 0}).at;
        EXPECT_DOUBLE_EQ(origin.x, c.width / 2.0);
        EXPECT_DOUBLE_EQ(origin.y, c.height / 2.0);
    }
    // The sizes that are not judged come here with the turns still in effect, and their only reset
    // is the one typed next.
    ASSERT_TRUE(resizeWindow(*viewer, model::windowWidth, model::windowHeight));
    ASSERT_NO_FATAL_FAILURE(type({resetWord}));
    EXPECT_EQ(differingPixels(picture(), start), 0) << "not the start picture again at the first size";
    ASSERT_TRUE(isRunning(*viewer)) << describe(viewer->status);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Resized, ::testing::ValuesIn(resizeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A screen of another density changes nothing the program does: it draws in pixels. One key of
// each kind, each followed by the model's picture, title and window size: a turn, a move, an eye
// step, and the reset, which brings back the first frame.
const std::vector<ActionStep> oneOfEachKind = {{"the coarse turn about y, forward"},
                                               {"the move along x, forward"},
                                               {"the eye's move along x, forward"},
                                               {"the reset of everything"}};

// The parameter is the screen's density in dots per inch.
class Dpi : public ViewerTest, public ::testing::WithParamInterface<int> {};

TEST_P(Dpi, EveryKindOfKeyShowsTheModelsPictureInTheModelsWindow) {
    ViewerOptions options;
    options.screenDpi = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(options));
    // Without this check a server that ignored the requested density would let the case pass for
    // nothing. For 144, values from 143.5 to 144.5 are accepted.
    EXPECT_NEAR(screenDpi(*viewer), GetParam(), 0.5) << "the X server's screen is not of that density";
    const Picture first = picture();
    std::vector<std::string> typed;
    model::Values before;
    // The keys build on one another: the viewer is not restarted between steps, so typed gathers
    // the words so far and the expected values are worked out from the whole list.
    for (const ActionStep& step : oneOfEachKind) {
        SCOPED_TRACE(step.action);
        const std::vector<std::string> words = wordsFor({step});
        ASSERT_FALSE(words.empty()) << "no key of the model's rules does " << step.action;
        ASSERT_NO_FATAL_FAILURE(type(words));
        typed.insert(typed.end(), words.begin(), words.end());
        const model::Values values = valuesAfter(typedKeys(typed));
        // Compared with the values after the previous step, not with the start, so the reset
        // counts as a change although it ends at the start values.
        ASSERT_FALSE(model::sameValues(values, before))
            << "by the model's rules the key changes nothing here, so its picture would show no fault";
        // Each step adds one word, so the labels run from 1 to 4 and keep the pictures of the
        // steps apart.
        EXPECT_TRUE(showsAxes(values, std::to_string(typed.size())));
        EXPECT_EQ(windowTitle(*viewer), model::windowTitle);
        const WindowGeometry at = windowGeometry(*viewer);
        EXPECT_EQ(at.width, model::windowWidth);
        EXPECT_EQ(at.height, model::windowHeight);
        // True after the reset. showsAxes has just stored the window's picture in shown, so it
        // must come before this comparison.
        if (model::sameValues(values, model::Values{})) {
            EXPECT_EQ(differingPixels(shown, first), 0) << "not the first frame again at the start's values";
        }
        before = values;
    }
}

// The density itself is the name of each case: 96, 144 and 192.
INSTANTIATE_TEST_SUITE_P(Screens, Dpi, ::testing::ValuesIn(screenDpis),
                         [](const auto& test) { return std::to_string(test.param); });
}  // namespace
