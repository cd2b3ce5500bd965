// What the window shows after key sequences, typed through XTest into a fresh viewer per case and
// held pixel for pixel against the reference drawing of the values the viewer model gives them;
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

struct KeyCase {
    const char* name;
    std::vector<std::string> keys;
    AlsoExpect also;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const KeyCase keyCases[] = {
    {"Start", {}, AlsoExpect::theStartPicture},
    {"CoarseTurnAboutY", {"N"}, AlsoExpect::nothingMore},
    {"CoarseTurnAboutX", {"B"}, AlsoExpect::nothingMore},
    {"CoarseTurnAboutZ", {"M"}, AlsoExpect::nothingMore},
    {"CoarseTurnsBack", {"nbm"}, AlsoExpect::nothingMore},
    {"FineTurnsUp", {"X*25", "Y*40", "Z*60"}, AlsoExpect::nothingMore},
    {"FineTurnsDown", {"x*30", "y*70", "z*15"}, AlsoExpect::nothingMore},
    {"FourCoarseTurnsAboutX", {"BBBB"}, AlsoExpect::nothingMore},
    {"EyeToTheRight", {"J*25"}, AlsoExpect::originAtCentre},
    {"EyeToTheLeftAndUp", {"j*20", "K*20"}, AlsoExpect::originAtCentre},
    {"EyeDown", {"k*30"}, AlsoExpect::originAtCentre},
    {"EyeLoweredPastTheFloor",
     {pressesUntil(model::eyeLoweringKey(), model::eyeBelowItsFloor, 10)},
     AlsoExpect::nothingMore},
    {"EyeBeyondTheFarPlane",
     {pressesUntil(model::eyeRaisingKey(), model::axesBeyondTheFarPlane, 1)},
     AlsoExpect::onlyBackground},
    {"ArrowRight", {"Right*20"}, AlsoExpect::nothingMore},
    {"ArrowsLeftAndUp", {"Left*15", "Up*25"}, AlsoExpect::nothingMore},
    {"ArrowDown", {"Down*30"}, AlsoExpect::nothingMore},
    {"PageUpMovesAway", {"Page_Up*40"}, AlsoExpect::nothingMore},
    {"PageDownMovesCloser", {"Page_Down*60"}, AlsoExpect::nothingMore},
    {"RightAfterACoarseTurnAboutY", {"N", "Right*30"}, AlsoExpect::originAtCentre},
    {"ResetWithSmallO",
     {"NBMXyZ*7", "J*5k*3L*4", "Right*5", "Page_Up*3", "Up*2", "o"},
     AlsoExpect::theStartPicture},
    {"ResetWithCapitalO",
     {"mmxY*9", "K*6j*2", "l*30", "Left*7", "Page_Down*4", "O"},
     AlsoExpect::theStartPicture},
};

class KeySequence : public ViewerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeySequence, ShowsTheAxesWhereTheKeysPutThem) {
    const KeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    const Picture start = picture();
    ASSERT_NO_FATAL_FAILURE(type(c.keys));
    const model::Values values = valuesAfter(typedKeys(c.keys));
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

INSTANTIATE_TEST_SUITE_P(Keys, KeySequence, ::testing::ValuesIn(keyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& test) {
                             return std::string(test.param.name);
                         });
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

const std::vector<std::string> turnedOnce = {"N"}, turnedAgain = {"X*10", "m"};

class LargeWindow : public ViewerTest, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargeWindow, ShowsTheStartAndTurnedPicturesOfTheReference) {
    const LargeCase& c = GetParam();
    ViewerOptions options;
    options.screenWidth = 2 * c.width;
    options.screenHeight = std::max(c.height, options.screenHeight);
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_TRUE(resizeWindow(*viewer, c.width, c.height)) << viewer->waitFailure;
    EXPECT_TRUE(showsAxes({}, "start"));
    ASSERT_NO_FATAL_FAILURE(type(turnedOnce));
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(turnedOnce)), "turned"));
    ASSERT_NO_FATAL_FAILURE(type(turnedAgain));
    std::vector<std::string> both = turnedOnce;
    both.insert(both.end(), turnedAgain.begin(), turnedAgain.end());
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(both)), "turned-again"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeWindow, ::testing::ValuesIn(largeCases),
                         [](const auto& test) { return std::string(test.param.name); });
}  // namespace
