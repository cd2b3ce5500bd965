// The process from start to end: closing the window, starting without a display, and a flood of
// keys that must all arrive.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"

namespace {
class Lifecycle : public ViewerTest {};

TEST_F(Lifecycle, ClosingTheWindowEndsTheProcessSuccessfully) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::vector<std::string> keys = wordsFor({{"the coarse turn about y, forward", 3},
                                                    {"the coarse turn about x, forward", 3},
                                                    {"the eye's move along z, back", 3},
                                                    {"the move along x, forward"}});
    ASSERT_FALSE(keys.empty()) << "no key of the model's rules does one of the case's actions";
    ASSERT_NO_FATAL_FAILURE(type(keys));
    ASSERT_TRUE(closeWindow(*viewer));
    const ExitStatus status = waitForExit(*viewer);
    ASSERT_TRUE(status.ended) << "the process did not end after WM_DELETE_WINDOW";
    EXPECT_TRUE(status.exited) << describe(status);
    EXPECT_EQ(status.code, 0) << describe(status);
}

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> unset;
    std::vector<std::pair<std::string, std::string>> set;
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

const NoDisplayCase noDisplayCases[] = {
    {"DisplayUnset", {"DISPLAY"}, {}},
    {"DisplayWithoutServer", {}, {{"DISPLAY", ":32123"}}},
    {"DisplayMalformed", {}, {{"DISPLAY", "no display here"}}},
};

class WithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// GLUT says that it cannot open the display and ends the process; the program adds nothing.
TEST_P(WithoutDisplay, EndsWithGlutsOwnMessageAndAFailureStatus) {
    ViewerOptions options;
    options.startDisplay = false;
    options.unsetEnvironment = GetParam().unset;
    options.setEnvironment = GetParam().set;
    options.expectEnd = true;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    const ExitStatus status = waitForExit(viewer);
    ASSERT_TRUE(status.ended) << "still running without a display";
    EXPECT_TRUE(status.exited) << describe(status);
    EXPECT_NE(status.code, 0);
    EXPECT_EQ(capturedStdout(viewer), "");
    const std::string errors = capturedStderr(viewer);
    EXPECT_EQ(errors.rfind("freeglut ", 0), 0u) << errors;
    EXPECT_NE(errors.find("failed to open display"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "more than GLUT's one line:\n" << errors;
}

INSTANTIATE_TEST_SUITE_P(Environments, WithoutDisplay, ::testing::ValuesIn(noDisplayCases),
                         [](const auto& test) { return std::string(test.param.name); });

// 2,000 keys with a known end: 100 x Right among 1,900 turns whose order does not matter: whole
// turns about y in coarse steps, 720 fine steps about x and as many about z, and fine steps up and
// down about y that cancel.
std::vector<Keysym> keyFlood() {
    std::vector<Keysym> turns;
    auto add = [&](Keysym key, int times) {
        turns.insert(turns.end(), static_cast<std::size_t>(times), key);
    };
    add('N', 5);
    add('n', 1);
    add('X', 720);
    add('z', 720);
    add('Y', 227);
    add('y', 227);
    std::mt19937 random(20240601);
    for (std::size_t i = turns.size() - 1; i > 0; --i) {
        std::swap(turns[i], turns[random() % (i + 1)]);
    }
    std::vector<Keysym> keys;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (i % 19 == 0) {
            keys.push_back(XK_Right);
        }
        keys.push_back(turns[i]);
    }
    return keys;
}

// Sends the flood and waits for the first frame a pixel wider; the seconds it took.
double floodSeconds(Viewer& viewer, const std::vector<Keysym>& flood) {
    const auto sent = std::chrono::steady_clock::now();
    if (!pressKeys(viewer, flood) || !resizeWindow(viewer, model::windowWidth + 1, model::windowHeight)) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
}

// The same flood taken by the reference drawing on the viewer's X server: the seconds it takes
// there, or -1 when it did not answer.
double referenceFloodSeconds(ViewerTest& test, const std::vector<Keysym>& flood) {
    const std::unique_ptr<Viewer> reference = test.referenceBeside();
    return reference ? floodSeconds(*reference, flood) : -1;
}

// The flood goes in as fast as the server takes it, and the program may answer it with any number
// of frames; the frame that follows it is told apart by a resize after it, which the program takes
// in only after every key: the first frame a pixel wider shows the flood's end. The program has as
// long for it as slowerThanTheReference times what the reference drawing took for the same flood on
// the same server just before, and two seconds more (viewer_test.h derives the factor), so that a
// program that is slow with every key fails then, not at the end of a timeout.
TEST_F(Lifecycle, AFloodOfKeysLosesNoneAndTheNextKeyIsAnswered) {
    const std::vector<Keysym> flood = keyFlood();
    ASSERT_EQ(flood.size(), 2000u);
    ASSERT_EQ(std::count(flood.begin(), flood.end(), XK_Right), 100);
    ASSERT_NO_FATAL_FAILURE(start());
    const double referenceSeconds = referenceFloodSeconds(*this, flood);
    ASSERT_GT(referenceSeconds, 0) << "the reference drawing did not take the flood";
    const double usualTimeout = viewer->options.timeoutSeconds;
    viewer->options.timeoutSeconds = (slowerThanTheReference * referenceSeconds + 2) * driver::timeoutScale();
    ASSERT_GT(floodSeconds(*viewer, flood), 0)
        << "no frame at the new size within " << viewer->options.timeoutSeconds << " s (the reference took "
        << referenceSeconds << " s): " << viewer->waitFailure;
    viewer->options.timeoutSeconds = usualTimeout;
    EXPECT_TRUE(showsAxes(valuesAfter(flood), "flooded"));

    // Timed for the record only: the bound is the generous one of every wait. The next key is the
    // model's first bound key, whatever it does.
    const Keysym next = keysymFor(model::keyRules.front().key);
    std::vector<Keysym> floodAndNext = flood;
    floodAndNext.push_back(next);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(typeKeys(*viewer, {next}, answeredWithAFrame)) << "no frame after the next key";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    RecordProperty("next_key_answered_ms", std::to_string(static_cast<int>(seconds * 1000)));
    EXPECT_TRUE(showsAxes(valuesAfter(floodAndNext), "answered"))
        << "the picture after the key that follows the flood is not the model's";
    EXPECT_TRUE(isRunning(*viewer));
}
}  // namespace
