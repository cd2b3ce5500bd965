// A model-based explorer of the real program (RapidCheck's state-machine testing): random
// sequences of actions (keys, bound or not, alone or under any combination of Shift, Control, Alt,
// Caps Lock and Num Lock; resizes of the window; waits of an hour of the program's time, on a
// clock that libfaketime runs an hour a second), each on a fresh program on a
// screen of one of today's densities (screenDpis in tests/e2e/viewer_test.h: 100 %, 150 %, 200 %),
// each action followed by the window's picture held against the reference drawing of the model's
// values at the window's size. Each run tries a fixed budget of sequences (RC_PARAMS, which ctest's
// property gives: a few cases, so that it fits the loop). A failing case is shrunk, its screen and
// its sequence, to a short one, which the failure prints with the RC_PARAMS that replays it:
//
//     RC_PARAMS="max_size=8 max_success=4 reproduce=... seed=..." ctest --preset test -R Explorer
//
// (or the same RC_PARAMS given to build/test/tests/explorer/explorer_tests) runs that shrunk case
// alone, once, on the same screen, without searching or shrinking again (and, once it passes, fails
// with RapidCheck's "Reproduced result is not a failure"). The test prints it itself:
// RapidCheck's own listener would print it only as the process ends normally, which a test binary
// that fails does not (harness/test_main.cpp). Limits: one screen size (2048 × 1024) and no
// held keys (a hold's repeats are the server's to count, which no action can know beforehand);
// those are the input and window cases'.
#include <X11/keysym.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/detail/Configuration.h>
#include <rapidcheck/state.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"
#include "harness/model/viewer_model.h"
#include "harness/typing/glut_keys.h"

namespace {
// What the model says the window shows: the values and the window's size.
struct Shown {
    model::Values values;
    int width = model::windowWidth, height = model::windowHeight;
};

// The screen a case's program runs on.
struct Screen {
    int dpi = 0;
};
void showValue(const Screen& screen, std::ostream& os) { os << "a screen of " << screen.dpi << " DPI"; }

// One of the densities, shrinking towards the first (a desktop at 100 %), so that a failure that
// needs no other density is shown on that one.
rc::Gen<Screen> anyScreen() {
    return rc::gen::map(rc::gen::inRange<std::size_t>(0, std::size(screenDpis)),
                        [](std::size_t i) { return Screen{screenDpis[i]}; });
}

class Explorer : public ViewerTest {
public:
    void startOn(const Screen& screen) {
        ViewerOptions options;
        options.screenDpi = screen.dpi;
        options.setEnvironment = fastClockEnvironment(3600);  // an hour a second
        start(options);
    }
    using ViewerTest::TearDown;
    void TestBody() override {}
    Viewer& program() { return *viewer; }
    ::testing::AssertionResult shows(const Shown& s, const std::string& label) {
        return showsAxes(s.values, label);
    }
};

using Action = rc::state::Command<Shown, Explorer>;

// Every key the model binds, and a few it does not.
std::vector<Keysym> keyPool() {
    std::vector<Keysym> keys;
    for (const model::KeyRule& rule : model::keyRules) {
        keys.push_back(keysymFor(rule.key));
    }
    for (const Keysym k : {Keysym{XK_F1}, Keysym{XK_Home}, Keysym{XK_space}, Keysym{XK_q}, Keysym{XK_Escape},
                           Keysym{XK_KP_Up}, Keysym{XK_KP_Next}}) {
        keys.push_back(k);
    }
    return keys;
}

void holdsTheModel(Explorer& explorer, const Shown& after, const std::string& label) {
    const ::testing::AssertionResult shown = explorer.shows(after, label);
    if (!shown) {
        RC_FAIL(shown.message());
    }
}

struct TypeKeys : Action {
    std::vector<Keysym> keys = *rc::gen::container<std::vector<Keysym>>(*rc::gen::inRange<std::size_t>(1, 6),
                                                                        rc::gen::elementOf(keyPool()));
    void apply(Shown& s) const override { s.values = valuesAfter(keys, s.values); }
    void run(const Shown& s, Explorer& explorer) const override {
        RC_ASSERT(typeKeys(explorer.program(), keys, answeredWithAFrame));
        Shown after = s;
        apply(after);
        holdsTheModel(explorer, after, "typed");
    }
    void show(std::ostream& os) const override {
        os << "type";
        for (const Keysym k : keys) {
            os << " " << describe(glutKeyFor(k).value_or(model::Key{})) << " (keysym " << k << ")";
        }
    }
};

// The modifiers as a person gives them: Shift, Control and Alt held, Caps Lock and Num Lock locked on
// by a press (glut_keys.h's Modifier bits).
struct ModifierKey {
    unsigned bit;
    Keysym key;
    bool lock;
};
constexpr ModifierKey modifierKeys[] = {{shiftHeld, XK_Shift_L, false},
                                        {controlHeld, XK_Control_L, false},
                                        {altHeld, XK_Alt_L, false},
                                        {capsLockOn, XK_Caps_Lock, true},
                                        {numLockOn, XK_Num_Lock, true}};

// Unmodified keys typed under one of the 31 combinations of modifiers: the locks pressed on, the others held
// down, the keys, then the held ones let go and the locks pressed off. Each press does what GLUT
// reports for it under what is on as it comes, the modifiers' own keys too (bound or not).
// The pool's keys as their unmodified keys give them: the small letters for the capitals, which the
// modifiers make capitals again where GLUT reports them so.
std::vector<Keysym> unmodifiedKeyPool() {
    std::vector<Keysym> keys = keyPool();
    for (Keysym& k : keys) {
        k = k >= XK_A && k <= XK_Z ? k - XK_A + XK_a : k;
    }
    return keys;
}

struct TypeUnderModifiers : Action {
    unsigned modifiers = *rc::gen::inRange(1U, 32U);
    std::vector<Keysym> keys = *rc::gen::container<std::vector<Keysym>>(
        *rc::gen::inRange<std::size_t>(1, 6), rc::gen::elementOf(unmodifiedKeyPool()));
    enum class Kind : std::uint8_t { strike, down, up };
    struct Event {
        Keysym key;
        Kind kind;
        unsigned on;  // the modifiers on as it comes
    };
    std::vector<Event> events() const {
        std::vector<Event> all;
        unsigned on = 0;
        const auto each = [&](bool locks, Kind kind) {
            for (const ModifierKey& m : modifierKeys) {
                if ((modifiers & m.bit) != 0 && m.lock == locks) {
                    all.push_back({m.key, kind, on});
                    on ^= m.bit;
                }
            }
        };
        each(true, Kind::strike);
        each(false, Kind::down);
        for (const Keysym k : keys) {
            all.push_back({k, Kind::strike, on});
        }
        each(false, Kind::up);
        each(true, Kind::strike);
        return all;
    }
    static std::optional<model::Key> reported(const Event& e) {
        return e.kind == Kind::up ? std::nullopt : glutKeyFor(e.key, e.on);
    }
    void apply(Shown& s) const override {
        for (const Event& e : events()) {
            if (const auto key = reported(e)) {
                s.values = model::apply(s.values, *key);
            }
        }
    }
    void run(const Shown& s, Explorer& explorer) const override {
        Viewer& program = explorer.program();
        // No held modifier repeats within the action: a repeat would be one more press.
        RC_ASSERT(setAutoRepeat(program, 60000, 25));
        for (const Event& e : events()) {
            const bool answered = reported(e).has_value();
            const bool sent = e.kind == Kind::strike
                                  ? typeKeys(program, {e.key}, [&](Keysym) { return answered; })
                                  : sendKey(program, e.key, e.kind == Kind::down, answered);
            RC_ASSERT(sent);
        }
        Shown after = s;
        apply(after);
        holdsTheModel(explorer, after, "typed under modifiers");
    }
    void show(std::ostream& os) const override {
        os << "type under modifiers " << modifiers << " (glut_keys.h's bits):";
        for (const Keysym k : keys) {
            os << " keysym " << k;
        }
    }
};

// Sizes from a sliver to most of the screen, wide, tall or square.
struct Resize : Action {
    int width = *rc::gen::inRange(1, 1201), height = *rc::gen::inRange(1, 961);
    void apply(Shown& s) const override {
        s.width = width;
        s.height = height;
    }
    void run(const Shown& s, Explorer& explorer) const override {
        RC_ASSERT(resizeWindow(explorer.program(), width, height));
        Shown after = s;
        apply(after);
        holdsTheModel(explorer, after, "resized");
    }
    void show(std::ostream& os) const override { os << "resize to " << width << " x " << height; }
};

// An hour of the program's time, a real second: no frame comes, and the picture stays.
struct WaitAnHour : Action {
    void apply(Shown&) const override {}
    void run(const Shown& s, Explorer& explorer) const override {
        const std::size_t frames = frameTimes(explorer.program()).size();
        RC_ASSERT_FALSE(waitForFrames(explorer.program(), frames + 1, 1.0));
        holdsTheModel(explorer, s, "after an hour");
    }
    void show(std::ostream& os) const override { os << "wait an hour of the program's time"; }
};

// The GoogleTest failures that `part` adds (the fixture's checks of the start and of the end, and
// a reference drawing that could not draw), as one message; they are the case's, so that such a
// case fails, shrinks and replays as RapidCheck's own failures do.
template <typename Part>
std::string failuresOf(Part&& part) {
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        part();
    }
    std::string messages;
    for (int i = 0; i < failures.size(); ++i) {
        const ::testing::TestPartResult& failure = failures.GetTestPartResult(i);
        messages += std::string(failure.file_name() != nullptr ? failure.file_name() : "") + ":" +
                    std::to_string(failure.line_number()) + ": " + failure.message() + "\n";
    }
    return messages;
}

// One case: a screen, a fresh program on it, and a sequence of actions.
void everySequenceOnAScreen() {
    const Screen screen = *anyScreen();
    RC_TAG(screen.dpi);
    Explorer explorer;
    const std::string started = failuresOf([&] { explorer.startOn(screen); });
    if (!started.empty()) {
        RC_FAIL("the program's start:\n" + started);
    }
    const std::string ended = failuresOf([&] {
        rc::state::check(
            Shown{}, explorer,
            rc::state::gen::execOneOfWithArgs<TypeKeys, TypeKeys, TypeUnderModifiers, Resize, WaitAnHour>());
        explorer.TearDown();
    });
    if (!ended.empty()) {
        RC_FAIL("the actions or the end:\n" + ended);
    }
}

TEST(Explorer, EverySequenceOfActionsShowsTheModelsPictureAfterEachAction) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    rc::detail::TestMetadata metadata;
    metadata.id = std::string(test->test_suite_name()) + "/" + test->name();
    metadata.description = test->name();
    const rc::detail::TestResult result = rc::detail::checkTestable(&everySequenceOnAScreen, metadata);
    if (result.is<rc::detail::SuccessResult>()) {
        // The cases' screens, by their DPI.
        rc::detail::printResultMessage(result, std::cout);
        std::cout << "\n";
        return;
    }
    std::ostringstream message;
    rc::detail::printResultMessage(result, message);
    if (result.is<rc::detail::FailureResult>()) {
        rc::detail::Configuration replay = rc::detail::configuration();
        replay.reproduce[metadata.id] = result.get<rc::detail::FailureResult>().reproduce;
        message << "\n\nreplay this shrunk case alone with RC_PARAMS=\""
                << rc::detail::configToMinimalString(replay) << "\"";
    }
    ADD_FAILURE() << message.str();
}
}  // namespace
