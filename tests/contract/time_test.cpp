// The program's time running fast: libfaketime (Debian's faketime) is preloaded into it with a rate,
// so that every clock it or its libraries read runs that many times faster than the real one, and
// every timeout they wait with is shortened as much (a time namespace only shifts a clock). A few
// real seconds are then hours of the program's time. Left alone for hours it draws no frame and
// changes nothing; a key held for hours of its time repeats, one step a repeat.
//
// Why hours of its time suffice: by its imports (imports_test.cpp) the program reads no clock of
// its own and registers no timer, idle or key-release callback, so a key's repeats are presses to
// it, and anything that a long hold or a long idle could start must come through GLUT's or the GL
// driver's clocks, which run at this rate here: any timer of under the hours shown has fired. What
// depends on the number of presses alone is the in-process sweep's (tests/input/key_values_test.cpp),
// to the last value each key reaches. Limit: the X server's clock is real, so its key repeats come
// at their real interval.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"
#include "harness/build_paths.h"
#include "harness/contract/outside_x.h"
#include "harness/model/viewer_model.h"

namespace {
// An hour of the program's time a real second.
constexpr double clockRate = 3600;
// The hours of its time each case runs for: longer than any timer a viewer would set (a screen
// saver's, an hourly one), and so at this rate four real seconds.
constexpr double hoursOfItsTime = 4;
constexpr double realSeconds = hoursOfItsTime * 3600 / clockRate;

// The program with the fast clock. AddressSanitizer insists on coming first among the preloaded
// libraries; the two before it change nothing of its checks.
ViewerOptions fastClock() {
    ViewerOptions options;
    options.setEnvironment = fastClockEnvironment(static_cast<int>(clockRate));
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    options.setEnvironment.emplace_back(
        "ASAN_OPTIONS",
        std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":verify_asan_link_order=0");
    return options;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// From the program's side: the library is mapped into it, and its environment gives the rate.
::testing::AssertionResult runsOnTheFastClock(const Viewer& viewer) {
    const std::string proc = "/proc/" + std::to_string(viewer.pid);
    if (fileText(proc + "/maps").find(build_paths::faketimeLibrary) == std::string::npos) {
        return ::testing::AssertionFailure()
               << build_paths::faketimeLibrary << " is not mapped into the program";
    }
    const std::string wanted = "FAKETIME=+0 x" + std::to_string(static_cast<int>(clockRate));
    if (fileText(proc + "/environ").find(wanted + '\0') == std::string::npos) {
        return ::testing::AssertionFailure() << "the program's environment has no " << wanted;
    }
    return ::testing::AssertionSuccess();
}

class FastClock : public ViewerTest {};

// No frame for the hours (counted from X Damage reports; the first one to come fails at once), the
// same picture and the same title.
TEST_F(FastClock, HoursWithoutInputDrawNoFrameAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(start(fastClock()));
    ASSERT_TRUE(runsOnTheFastClock(*viewer));
    TitleWatch title(*viewer);
    const Picture before = picture();
    const std::size_t frames = frameTimes(*viewer).size();

    EXPECT_FALSE(waitForFrames(*viewer, frames + 1, realSeconds)) << "a frame came without input";
    EXPECT_EQ(frameTimes(*viewer).size(), frames);
    EXPECT_TRUE(isRunning(*viewer)) << viewer->waitFailure;
    EXPECT_EQ(title.changes(), 0) << "the title was set again";
    EXPECT_EQ(windowTitle(*viewer), model::windowTitle);
    EXPECT_TRUE(samePicture(picture(), before)) << "the picture changed without a frame";
    EXPECT_TRUE(showsAxes(model::Values{}, "idle"));
}

// The server repeats the key every interval after its delay for the hours of the program's time:
// each press it delivers, the first and every repeat, is one step. The frame after them all is
// told apart by a resize after the release, which the program takes in after every press.
constexpr int repeatDelayMilliseconds = 150, repeatIntervalMilliseconds = 25;
constexpr int repeatsHeldFor =
    static_cast<int>((realSeconds * 1000 - repeatDelayMilliseconds) / repeatIntervalMilliseconds);

struct HeldCase {
    const char* name;
    Keysym key;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }
const HeldCase heldCases[] = {{"CharacterKey", XK_x}, {"SpecialKey", XK_Right}};

class FastClockHeldKey : public ViewerTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(FastClockHeldKey, HeldForHoursRepeatsOneStepARepeat) {
    const Keysym key = GetParam().key;
    ASSERT_NO_FATAL_FAILURE(start(fastClock()));
    ASSERT_TRUE(runsOnTheFastClock(*viewer));
    ASSERT_TRUE(setAutoRepeat(*viewer, repeatDelayMilliseconds, repeatIntervalMilliseconds))
        << "the X server's auto-repeat is off";
    const int presses = holdKeyForRepeats(*viewer, key, repeatsHeldFor);
    ASSERT_GT(presses, repeatsHeldFor) << viewer->waitFailure;
    ASSERT_TRUE(resizeWindow(*viewer, model::windowWidth + 1, model::windowHeight)) << viewer->waitFailure;
    EXPECT_TRUE(showsAxes(valuesAfter(std::vector<Keysym>(static_cast<std::size_t>(presses), key))))
        << presses << " presses delivered";
}

INSTANTIATE_TEST_SUITE_P(Time, FastClockHeldKey, ::testing::ValuesIn(heldCases),
                         [](const auto& test) { return std::string(test.param.name); });
}  // namespace
