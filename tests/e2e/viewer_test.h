// The fixture of the end-to-end cases: a fresh viewer (and so its own X server) for each test, and
// at the end of each the rules every run obeys: it never writes to stdout or stderr, and it is
// either still running or, its window closed, ended with status 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/build_paths.h"
#include "harness/driver/driver.h"
#include "harness/reference/failure_pictures.h"
#include "harness/typing/glut_keys.h"

// How many times the reference drawing's time for the same keys the program may take: it does no
// more work a key than the reference, so the ratio is near 1, with half as much again for the
// difference of the two; and a machine loaded up to 100 on its 15 cores may give one process 15/100
// of the core it had a moment before: 1.5 × 100/15 = 10.
constexpr double slowerThanTheReference = 10;

// The screen densities of today's desktops, in dots per inch (100 %, 150 % and 200 %), for the
// cases that run on each (ViewerOptions::screenDpi).
constexpr int screenDpis[] = {96, 144, 192};

// The environment of a program on a clock `rate` times as fast as the machine's: libfaketime,
// behind the guard of the deadlines it cannot carry (harness/clock/deadline_guard.cpp). For the
// targets given both build paths (the time cases and the explorer).
inline std::vector<std::pair<std::string, std::string>> fastClockEnvironment(int rate) {
    return {{"LD_PRELOAD", std::string(build_paths::deadlineGuard) + ":" + build_paths::faketimeLibrary},
            {"FAKETIME", "+0 x" + std::to_string(rate)}};
}

// One thing done with the mouse, in the window's own coordinates (in a window of 600 × 600, beyond
// 600 is outside it).
struct PointerStep {
    enum Kind : std::uint8_t { move, press, release };
    Kind kind = move;
    int x = 0, y = 0;  // for a move
    int button = 0;    // for a press or release
};
PointerStep moveTo(int x, int y);
PointerStep press(int button);
PointerStep release(int button);
// A move into the window, then a press and a release of each button.
std::vector<PointerStep> clicks(std::initializer_list<int> buttons);
// Every button 1 to 9 clicked (4 to 7 are the wheel's), motion with and without a button held, and
// the pointer entering and leaving the window.
std::vector<PointerStep> everyMouseInput();

class ViewerTest : public ::testing::Test {
protected:
    // Starts the viewer and holds the first frame it drew by itself, where its window opened,
    // against the reference drawing of the start; use as ASSERT_NO_FATAL_FAILURE(start()).
    void start(const ViewerOptions& options = ViewerOptions{});
    void TearDown() override;

    // Types the key words (glut_keys.h's typedKeys) one key at a time, waiting for the frame that
    // answers each: the window then shows the frame that follows them all. Many keys (more than
    // timedKeys) have as long as slowerThanTheReference times what the reference drawing takes for
    // as many on the same server, and two seconds more, so that a program slow with every key fails
    // then.
    void type(const std::vector<std::string>& words);
    static constexpr std::size_t timedKeys = 50;

public:
    // The reference drawing run on the viewer's X server, at the right of its screen, its first
    // frame drawn, taking keys by the model's rules; empty, with a failure noted, when it did not start.
    std::unique_ptr<Viewer> referenceBeside();

protected:
    // Holds the window's picture, the frame the program drew last, pixel for pixel against the
    // reference drawing of `values` at the window's size on the same X server; on a difference the
    // message names it and the PNG files written. The picture is kept in `shown`. Where the window
    // lies partly off the screen, that part reads black and is not compared.
    ::testing::AssertionResult showsAxes(const model::Values& values, const std::string& label = "");
    // The same for a picture read earlier while the window lay at `at`.
    ::testing::AssertionResult showedAxes(const Picture& picture, const WindowGeometry& at,
                                          const model::Values& values, const std::string& label);

    // The reference drawing of `values` in a window of the given size; empty, with a failure
    // noted, when it could not be drawn.
    Picture reference(const model::Values& values, int width, int height);

    // Does the steps through XTest, each handled by the server before the next.
    void useTheMouse(const std::vector<PointerStep>& steps);

    // The window's picture: the frame that followed the last action.
    Picture picture() { return readPicture(*viewer); }

    std::unique_ptr<Viewer> viewer;
    Picture shown;
};

// One step of a case, as the model's key rules name what a key does: the action by its name
// ("the coarse turn about x, forward"), done `times` times; or, with `until`, done from the start
// until the model's values meet it and `times` times more.
struct ActionStep {
    const char* action = "";
    int times = 1;
    bool (*until)(const model::Values&) = nullptr;
};

// The key words that do the steps, each action by the `choice`-th of the keys that do it (its last,
// where it has fewer), and the actions that no key of the model's rules does.
struct ActionKeys {
    std::vector<std::string> words;
    std::vector<std::string> missing;
};
ActionKeys keysOfActions(const std::vector<ActionStep>& steps, std::size_t choice = 0);
// The key words that do the steps; none where a step's action has no key (the case's check that
// the keys changed something then fails).
std::vector<std::string> wordsFor(const std::vector<ActionStep>& steps);
// The most keys that do any one of the steps' actions (1 where none has a key).
std::size_t keyChoices(const std::vector<ActionStep>& steps);
// The steps done `times` times over.
std::vector<ActionStep> repeated(const std::vector<ActionStep>& steps, int times);

// The running test's name, usable in file names ("Suite.Case/3").
std::string currentTestName();
