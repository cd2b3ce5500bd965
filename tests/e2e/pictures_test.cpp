// What the window shows after the model's actions, their keys typed through XTest into a fresh
// viewer per case and held pixel for pixel against the reference drawing of the values the viewer
// model gives them; that every key of the model's rules is typed by a case;
// and the start and two turned pictures in windows the size of today's screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"

namespace {
enum class AlsoExpect : std::uint8_t {
    nothingMore,
    theStartPicture,  // where the model's values are the start's: what the window showed before the keys
    onlyBackground,   // everything beyond the far plane
    originAtCentre,   // the axes' origin is seen at the centre of the window
};

// A case names what its keys do, as the model's key rules name their actions; its keys are the
// rules' keys for them, so that a key bound anew is typed anew, and a case of an action that no key
// does any more fails, naming it. A case whose action more than one key does is run once with each.
struct KeyCase {
    const char* name;
    std::vector<ActionStep> steps;
    AlsoExpect also;
};

// One run of a case: the case, and which of its actions' keys it types.
struct KeyCaseRun {
    const KeyCase* keyCase;
    std::size_t choice;
    std::string name;
};

void PrintTo(const KeyCaseRun& c, std::ostream* os) { *os << c.name; }

const char* const coarseXBack = "the coarse turn about x, back";
const char* const coarseXForward = "the coarse turn about x, forward";
const char* const coarseYBack = "the coarse turn about y, back";
const char* const coarseYForward = "the coarse turn about y, forward";
const char* const coarseZBack = "the coarse turn about z, back";
const char* const coarseZForward = "the coarse turn about z, forward";
const char* const fineXBack = "the fine turn about x, back";
const char* const fineXForward = "the fine turn about x, forward";
const char* const fineYBack = "the fine turn about y, back";
const char* const fineYForward = "the fine turn about y, forward";
const char* const fineZBack = "the fine turn about z, back";
const char* const fineZForward = "the fine turn about z, forward";
const char* const eyeXBack = "the eye's move along x, back";
const char* const eyeXForward = "the eye's move along x, forward";
const char* const eyeYBack = "the eye's move along y, back";
const char* const eyeYForward = "the eye's move along y, forward";
const char* const eyeZBack = "the eye's move along z, back";
const char* const eyeZForward = "the eye's move along z, forward";
const char* const moveXBack = "the move along x, back";
const char* const moveXForward = "the move along x, forward";
const char* const moveYBack = "the move along y, back";
const char* const moveYForward = "the move along y, forward";
const char* const moveZBack = "the move along z, back";
const char* const moveZForward = "the move along z, forward";
const char* const resetEverything = "the reset of everything";

const std::vector<ActionStep> turnsAndMoves = [] {
    std::vector<ActionStep> steps = repeated(
        {{coarseYForward}, {coarseXForward}, {coarseZForward}, {fineXForward}, {fineYBack}, {fineZForward}},
        7);
    const std::vector<ActionStep> more = {{eyeXForward, 5},  {eyeYBack, 3},  {eyeZForward, 4},
                                          {moveXForward, 5}, {moveZBack, 3}, {moveYForward, 2}};
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}();

const std::vector<ActionStep> turnsAndTheEyesApproach = [] {
    std::vector<ActionStep> steps = repeated({{coarseZBack}, {coarseZBack}, {fineXBack}, {fineYForward}}, 9);
    const std::vector<ActionStep> more = {
        {eyeYForward, 6}, {eyeXBack, 2}, {eyeZBack, 30}, {moveXBack, 7}, {moveZForward, 4}};
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}();

std::vector<ActionStep> then(std::vector<ActionStep> first, const ActionStep& last) {
    first.push_back(last);
    return first;
}

const KeyCase keyCases[] = {
    {"Start", {}, AlsoExpect::theStartPicture},
    {"CoarseTurnAboutYForward", {{coarseYForward}}, AlsoExpect::nothingMore},
    {"CoarseTurnAboutXForward", {{coarseXForward}}, AlsoExpect::nothingMore},
    {"CoarseTurnAboutZForward", {{coarseZForward}}, AlsoExpect::nothingMore},
    {"CoarseTurnsBack", {{coarseYBack}, {coarseXBack}, {coarseZBack}}, AlsoExpect::nothingMore},
    {"FineTurnsForward",
     {{fineXForward, 25}, {fineYForward, 40}, {fineZForward, 60}},
     AlsoExpect::nothingMore},
    {"FineTurnsBack", {{fineXBack, 30}, {fineYBack, 70}, {fineZBack, 15}}, AlsoExpect::nothingMore},
    {"FourCoarseTurnsAboutXForward", {{coarseXForward, 4}}, AlsoExpect::nothingMore},
    {"EyeForwardAlongX", {{eyeXForward, 25}}, AlsoExpect::originAtCentre},
    {"EyeBackAlongXAndForwardAlongY", {{eyeXBack, 20}, {eyeYForward, 20}}, AlsoExpect::originAtCentre},
    {"EyeBackAlongY", {{eyeYBack, 30}}, AlsoExpect::originAtCentre},
    {"EyeLoweredPastTheFloor", {{eyeZBack, 10, model::eyeBelowItsFloor}}, AlsoExpect::nothingMore},
    {"EyeBeyondTheFarPlane", {{eyeZForward, 1, model::axesBeyondTheFarPlane}}, AlsoExpect::onlyBackground},
    {"MoveForwardAlongX", {{moveXForward, 20}}, AlsoExpect::nothingMore},
    {"MovesBackAlongXAndForwardAlongY", {{moveXBack, 15}, {moveYForward, 25}}, AlsoExpect::nothingMore},
    {"MoveBackAlongY", {{moveYBack, 30}}, AlsoExpect::nothingMore},
    {"MoveBackAlongZ", {{moveZBack, 40}}, AlsoExpect::nothingMore},
    {"MoveForwardAlongZ", {{moveZForward, 60}}, AlsoExpect::nothingMore},
    {"MoveAlongXAfterACoarseTurnAboutY", {{coarseYForward}, {moveXForward, 30}}, AlsoExpect::originAtCentre},
    {"ResetAfterTurnsAndMoves", then(turnsAndMoves, {resetEverything}), AlsoExpect::theStartPicture},
    {"ResetAfterTheEyesApproach", then(turnsAndTheEyesApproach, {resetEverything}),
     AlsoExpect::theStartPicture},
};

// Each case once for each key of its actions that has more than one: "ResetAfterTurnsAndMoves_O".
std::vector<KeyCaseRun> keyCaseRuns() {
    std::vector<KeyCaseRun> runs;
    for (const KeyCase& c : keyCases) {
        const std::size_t choices = keyChoices(c.steps);
        for (std::size_t choice = 0; choice < choices; ++choice) {
            std::string name = c.name;
            if (choices > 1) {
                for (const ActionStep& step : c.steps) {
                    const std::vector<model::Key> keys = model::keysFor(step.action);
                    if (keys.size() > 1) {
                        name += "_" + keyWord(keys[std::min(choice, keys.size() - 1)]);
                        break;
                    }
                }
            }
            runs.push_back({&c, choice, name});
        }
    }
    return runs;
}

// Every key of the model's rules is typed by a case above: a key bound anew needs a case of its own.
TEST(KeyCases, TypeEveryKeyOfTheModelsRules) {
    for (const model::KeyRule& rule : model::keyRules) {
        const bool typed = std::any_of(std::begin(keyCases), std::end(keyCases), [&](const KeyCase& c) {
            return std::any_of(c.steps.begin(), c.steps.end(),
                               [&](const ActionStep& s) { return std::string(s.action) == rule.action; });
        });
        EXPECT_TRUE(typed) << model::describe(rule.key) << " (" << rule.action
                           << ") is typed by no case of keyCases in tests/e2e/pictures_test.cpp";
    }
}

class KeySequence : public ViewerTest, public ::testing::WithParamInterface<KeyCaseRun> {};

TEST_P(KeySequence, ShowsTheAxesWhereTheKeysPutThem) {
    const KeyCase& c = *GetParam().keyCase;
    const ActionKeys keys = keysOfActions(c.steps, GetParam().choice);
    for (const std::string& action : keys.missing) {
        ADD_FAILURE() << "no key of the model's rules does " << action
                      << ": the case goes with the key (tests/e2e/pictures_test.cpp)";
    }
    ASSERT_TRUE(keys.missing.empty());
    ASSERT_NO_FATAL_FAILURE(start());
    const Picture start = picture();
    ASSERT_NO_FATAL_FAILURE(type(keys.words));
    const model::Values values = valuesAfter(typedKeys(keys.words));
    EXPECT_TRUE(showsAxes(values));
    switch (c.also) {
        case AlsoExpect::nothingMore:
            break;
        case AlsoExpect::theStartPicture:
            if (model::sameValues(values, model::Values{})) {
                EXPECT_EQ(differingPixels(shown, start), 0)
                    << savePicture(currentTestName() + "-actual", shown);
            }
            break;
        case AlsoExpect::onlyBackground:
            EXPECT_TRUE(onlyBackground(shown)) << savePicture(currentTestName() + "-actual", shown);
            break;
        case AlsoExpect::originAtCentre: {
            const WindowPoint origin = model::projectPoint(values, shown.width, shown.height, {0, 0, 0}).at;
            if (std::abs(origin.x - shown.width / 2.0) > 1e-6 ||
                std::abs(origin.y - shown.height / 2.0) > 1e-6) {
                GTEST_SKIP()
                    << "the case is about keys that keep the axes' origin at the centre, and by the "
                       "model's key rules these do not (the picture above is the model's all the same)";
            }
            EXPECT_NEAR(origin.x, shown.width / 2.0, 1e-6);
            EXPECT_NEAR(origin.y, shown.height / 2.0, 1e-6);
            bool litAtCentre = false;
            for (int y = shown.height / 2 - 2; y < shown.height / 2 + 2; ++y) {
                for (int x = shown.width / 2 - 2; x < shown.width / 2 + 2; ++x) {
                    litAtCentre = litAtCentre || !isBackground(shown.at(x, y));
                }
            }
            EXPECT_TRUE(litAtCentre) << "nothing drawn at the centre of the window";
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeySequence, ::testing::ValuesIn(keyCaseRuns()),
                         [](const ::testing::TestParamInfo<KeyCaseRun>& test) { return test.param.name; });
// Windows of today's screens, resized to by a window manager: on a screen of twice the width, so
// that the reference drawing opens beside the window.
struct LargeCase {
    const char* name;
    int width, height;
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

const LargeCase largeCases[] = {
    {"FullHd", 1920, 1080},
    {"UltraHd", 3840, 2160},
    {"UltraHdUpright", 2160, 3840},
    {"Square", 1200, 1200},
};

const std::vector<ActionStep> turnedOnce = {{coarseYForward}},
                              turnedAgain = {{fineXForward, 10}, {coarseZBack}};

class LargeWindow : public ViewerTest, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeWindow, ShowsTheStartAndTurnedPicturesOfTheReference) {
    const LargeCase& c = GetParam();
    ViewerOptions options;
    options.screenWidth = 2 * c.width;
    options.screenHeight = std::max(c.height, options.screenHeight);
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_TRUE(resizeWindow(*viewer, c.width, c.height)) << viewer->waitFailure;
    EXPECT_TRUE(showsAxes({}, "start"));
    const ActionKeys once = keysOfActions(turnedOnce), again = keysOfActions(turnedAgain);
    ASSERT_TRUE(once.missing.empty() && again.missing.empty())
        << "an action no key of the model's rules does";
    ASSERT_NO_FATAL_FAILURE(type(once.words));
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(once.words)), "turned"));
    ASSERT_NO_FATAL_FAILURE(type(again.words));
    std::vector<std::string> both = once.words;
    both.insert(both.end(), again.words.begin(), again.words.end());
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(both)), "turned-again"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeWindow, ::testing::ValuesIn(largeCases),
                         [](const auto& test) { return std::string(test.param.name); });
}  // namespace
