// Input the program must ignore, or must take as a keyboard really gives it, driven through the X
// server as a person gives it: the mouse, a key's press and its release apart, a key held down and
// repeated by the server, keys with modifiers held or locked, and what a window manager does to the
// window. Each case ends with a key whose frame is held against the reference drawing of the model's
// values, so a change of state, shown at once or only in the next frame, fails it.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"

namespace {
// Away from the start, so that a reset, or any step, would show.
const std::vector<std::string> awayFromTheStart = [] {
    std::vector<ActionStep> steps =
        repeated({{"the coarse turn about y, forward"}, {"the fine turn about x, forward"}}, 5);
    const std::vector<ActionStep> more = {
        {"the move along x, forward", 3}, {"the move along z, forward"}, {"the eye's move along x, forward"}};
    steps.insert(steps.end(), more.begin(), more.end());
    return wordsFor(steps);
}();
// The key that ends each case: its frame follows whatever came before it.
const std::vector<std::string> lastKey = wordsFor({{"the fine turn about y, forward"}});

// Every case starts away from the start and ends with the last key: the model's rules have keys for both.
TEST(InputCases, HaveKeysForTheirActions) {
    EXPECT_FALSE(awayFromTheStart.empty())
        << "no key of the model's rules does an action of awayFromTheStart";
    EXPECT_FALSE(lastKey.empty()) << "no key of the model's rules does the action of lastKey";
}

std::vector<std::string> then(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct MouseCase {
    const char* name;
    std::vector<PointerStep> steps;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

const MouseCase mouseCases[] = {
    {"ButtonsOneToThree", clicks({1, 2, 3})},
    {"WheelUpAndDown", clicks({4, 5, 4, 4, 5})},
    {"WheelLeftAndRight", clicks({6, 7, 6})},
    {"ButtonsEightAndNine", clicks({8, 9})},
    {"MotionWithoutAButton", {moveTo(100, 100), moveTo(300, 300), moveTo(550, 50), moveTo(20, 580)}},
    {"DragWithButtonOne", {moveTo(300, 300), press(1), moveTo(350, 320), moveTo(450, 100), release(1)}},
    {"DragWithButtonThree", {moveTo(200, 200), press(3), moveTo(100, 400), release(3)}},
    {"PressInsideReleaseOutside", {moveTo(300, 300), press(1), moveTo(800, 300), release(1)}},
    {"EnteringAndLeaving",
     {moveTo(800, 300), moveTo(300, 300), moveTo(300, 800), moveTo(10, 10), moveTo(900, 900)}},
    {"AllOfItTogether", everyMouseInput()},
};

class Mouse : public ViewerTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(Mouse, ChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(type(awayFromTheStart));
    const Picture before = picture();
    for (const PointerStep& s : GetParam().steps) {
        const bool done = s.kind == PointerStep::move
                              ? movePointer(*viewer, s.x, s.y)
                              : sendButton(*viewer, s.button, s.kind == PointerStep::press);
        ASSERT_TRUE(done) << "the X server did not take the step";
    }
    EXPECT_EQ(differingPixels(picture(), before), 0) << "the mouse changed the picture";
    ASSERT_NO_FATAL_FAILURE(type(lastKey));
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(then(awayFromTheStart, lastKey)))));
}

INSTANTIATE_TEST_SUITE_P(Input, Mouse, ::testing::ValuesIn(mouseCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A press alone makes its step, before any release; the release makes none. The server's first
// repeat is put off for a minute (the longest its delay takes is 65.5 s), past the case's end, so
// that the key held while its picture is judged is not repeated.
constexpr int noRepeatWithinTheCaseMilliseconds = 60000, anyIntervalMilliseconds = 25;
struct EdgeCase {
    const char* name;
    Keysym key;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

const EdgeCase edgeCases[] = {{"CharacterKey", XK_n}, {"SpecialKey", XK_Right}};

class KeyEdges : public ViewerTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(KeyEdges, APressStepsBeforeItsReleaseAndTheReleaseDoesNot) {
    const Keysym key = GetParam().key;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(setAutoRepeat(*viewer, noRepeatWithinTheCaseMilliseconds, anyIntervalMilliseconds));
    ASSERT_NO_FATAL_FAILURE(type(awayFromTheStart));
    std::vector<Keysym> keys = typedKeys(awayFromTheStart);
    ASSERT_TRUE(sendKey(*viewer, key, true, true))
        << "no frame after the press alone: " << viewer->waitFailure;
    keys.push_back(key);
    EXPECT_TRUE(showsAxes(valuesAfter(keys), "pressed"));
    ASSERT_TRUE(sendKey(*viewer, key, false, false));
    ASSERT_NO_FATAL_FAILURE(type(lastKey));
    const std::vector<Keysym> last = typedKeys(lastKey);
    keys.insert(keys.end(), last.begin(), last.end());
    EXPECT_TRUE(showsAxes(valuesAfter(keys), "released"));
}

INSTANTIATE_TEST_SUITE_P(Input, KeyEdges, ::testing::ValuesIn(edgeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A key held down: the server repeats it at the rate set here (its first repeat after the delay,
// then one each interval) as long as the program has left auto-repeat on, and each press the server
// delivers, the first and every repeat, is one step. The frame that follows them all is told apart
// by a resize after the release, which the program takes in after every press: the first frame a
// pixel wider shows the end.
constexpr int repeatDelayMilliseconds = 150, repeatIntervalMilliseconds = 25, repeatsWaitedFor = 8;

class HeldKey : public ViewerTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(HeldKey, RepeatsAndEachRepeatMakesOneStep) {
    const Keysym key = GetParam().key;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(setAutoRepeat(*viewer, repeatDelayMilliseconds, repeatIntervalMilliseconds))
        << "the X server's auto-repeat is off";
    const int presses = holdKeyForRepeats(*viewer, key, repeatsWaitedFor);
    ASSERT_GT(presses, repeatsWaitedFor) << viewer->waitFailure;
    ASSERT_TRUE(resizeWindow(*viewer, model::windowWidth + 1, model::windowHeight)) << viewer->waitFailure;
    EXPECT_TRUE(showsAxes(valuesAfter(std::vector<Keysym>(static_cast<std::size_t>(presses), key))))
        << presses << " presses delivered";
}

INSTANTIATE_TEST_SUITE_P(Input, HeldKey, ::testing::ValuesIn(edgeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Modifiers held (Shift, Control, Alt) or locked on (Caps Lock, Num Lock), alone and together, around
// every bound key and a few unbound ones, each typed by its unmodified key: each press does what the
// key GLUT reports for it with those modifiers does (glutKeyFor in harness/typing/glut_keys.h). The keys'
// order lets every difference show in the last picture: one move before the reset key, which only
// some modifiers keep a reset, and keypad keys that do not cancel each other out.
const Keysym keysUnderModifiers[] = {
    XK_Left,     XK_o,        XK_b,        XK_x,     XK_n,      XK_KP_Up,   XK_y,        XK_j,
    XK_Prior,    XK_KP_Right, XK_m,        XK_z,     XK_k,      XK_KP_Up,   XK_l,        XK_KP_Left,
    XK_Up,       XK_Right,    XK_KP_Right, XK_Down,  XK_Next,   XK_KP_Down, XK_KP_Prior, XK_KP_Next,
    XK_KP_Prior, XK_Home,     XK_F1,       XK_space, XK_Escape, XK_Tab,     XK_KP_Add,   XK_x,
};

struct ModifierCase {
    const char* name;
    unsigned modifiers;
};

void PrintTo(const ModifierCase& c, std::ostream* os) { *os << c.name; }

const ModifierCase modifierCases[] = {
    {"None", 0},
    {"Shift", shiftHeld},
    {"Control", controlHeld},
    {"Alt", altHeld},
    {"CapsLock", capsLockOn},
    {"NumLock", numLockOn},
    {"ShiftAndCapsLock", shiftHeld | capsLockOn},
    {"ShiftAndNumLock", shiftHeld | numLockOn},
    {"ControlAndShift", controlHeld | shiftHeld},
    {"AltAndShift", altHeld | shiftHeld},
    {"ControlAndAlt", controlHeld | altHeld},
    {"CapsLockAndNumLock", capsLockOn | numLockOn},
    {"AllFive", shiftHeld | controlHeld | altHeld | capsLockOn | numLockOn},
};

// The lock keys go first, pressed and released (Caps Lock is not reported to the program, Num Lock
// is), then the held keys are pressed and kept down.
const std::pair<Modifier, Keysym> locks[] = {{capsLockOn, XK_Caps_Lock}, {numLockOn, XK_Num_Lock}};
const std::pair<Modifier, Keysym> helds[] = {
    {shiftHeld, XK_Shift_L}, {controlHeld, XK_Control_L}, {altHeld, XK_Alt_L}};

class Modifiers : public ViewerTest, public ::testing::WithParamInterface<ModifierCase> {
protected:
    // One press of the key and its release at once, before the server could repeat it, then the
    // frame when GLUT reports the press.
    void strike(Keysym key, unsigned modifiers) {
        const std::optional<model::Key> reported = glutKeyFor(key, modifiers);
        ASSERT_TRUE(typeKeys(*viewer, {key}, [&](Keysym) { return reported.has_value(); }))
            << (reported ? "no frame after " + describe(*reported) : std::string("not typed")) << ": "
            << viewer->waitFailure;
        if (reported) {
            values = model::apply(values, *reported);
        }
    }
    void toggleLocks(unsigned modifiers) {
        for (const auto& [lock, key] : locks) {
            if ((modifiers & lock) != 0) {
                ASSERT_NO_FATAL_FAILURE(strike(key, 0));
            }
        }
    }
    void holdModifiers(unsigned modifiers, bool down) {
        for (const auto& [held, key] : helds) {
            if ((modifiers & held) != 0) {
                ASSERT_TRUE(sendKey(*viewer, key, down, down && glutKeyFor(key).has_value()))
                    << viewer->waitFailure;
            }
        }
    }
    model::Values values;
};

TEST_P(Modifiers, EachKeyDoesWhatTheKeyGlutReportsForItDoes) {
    const unsigned modifiers = GetParam().modifiers;
    ASSERT_NO_FATAL_FAILURE(start());
    // The modifiers are held for the whole row, longer than the server's usual repeat delay.
    ASSERT_TRUE(setAutoRepeat(*viewer, noRepeatWithinTheCaseMilliseconds, anyIntervalMilliseconds));
    ASSERT_NO_FATAL_FAILURE(toggleLocks(modifiers));
    ASSERT_NO_FATAL_FAILURE(holdModifiers(modifiers, true));
    for (const Keysym key : keysUnderModifiers) {
        SCOPED_TRACE(key);
        ASSERT_NO_FATAL_FAILURE(strike(key, modifiers));
    }
    EXPECT_TRUE(showsAxes(values, "held"));
    ASSERT_NO_FATAL_FAILURE(holdModifiers(modifiers, false));
    ASSERT_NO_FATAL_FAILURE(toggleLocks(modifiers));
    ASSERT_NO_FATAL_FAILURE(strike(XK_x, 0));
    EXPECT_TRUE(showsAxes(values, "released"));
}

INSTANTIATE_TEST_SUITE_P(Input, Modifiers, ::testing::ValuesIn(modifierCases),
                         [](const auto& test) { return std::string(test.param.name); });

// What a window manager and the server do to the window: none of it changes the state.
struct WindowEventCase {
    const char* name;
    bool (*apply)(Viewer&);
};

void PrintTo(const WindowEventCase& c, std::ostream* os) { *os << c.name; }

const WindowEventCase windowEventCases[] = {
    {"FocusAwayAndBack", [](Viewer& v) { return moveFocus(v, false) && moveFocus(v, true); }},
    {"UnmapAndMap", unmapAndMap},
    {"Expose", exposeWindow},
    {"ResizeAwayAndBack",
     [](Viewer& v) {
         return resizeWindow(v, 800, 450) && resizeWindow(v, model::windowWidth, model::windowHeight);
     }},
};

class WindowEvents : public ViewerTest, public ::testing::WithParamInterface<WindowEventCase> {};

TEST_P(WindowEvents, ChangeNoState) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(type(awayFromTheStart));
    ASSERT_TRUE(GetParam().apply(*viewer)) << viewer->waitFailure;
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(awayFromTheStart)), "after"));
    ASSERT_NO_FATAL_FAILURE(type(lastKey));
    EXPECT_TRUE(showsAxes(valuesAfter(typedKeys(then(awayFromTheStart, lastKey)))));
}

INSTANTIATE_TEST_SUITE_P(Input, WindowEvents, ::testing::ValuesIn(windowEventCases),
                         [](const auto& test) { return std::string(test.param.name); });
}  // namespace
