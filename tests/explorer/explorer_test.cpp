// A model-based explorer of the real program (RapidCheck's state-machine testing): random
// sequences of actions (keys, bound or not; resizes of the window; waits of an hour of the
// program's time, on a clock that libfaketime runs an hour a second), each followed by the window's
// picture held against the reference drawing of the model's values at the window's size. Each run
// tries a fixed budget of sequences (RC_PARAMS, which ctest's property gives: a few cases, so that
// it fits the loop); a failing sequence is shrunk to a short one, which RapidCheck prints, and the
// case prints the RC_PARAMS (its seed) that replays it. Limit: one screen (1280 × 1024 at Xvfb's DPI) and no
// modifiers; those are the every-combination and window cases'.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/detail/Configuration.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/viewer_test.h"
#include "harness/build_paths.h"
#include "harness/model/viewer_model.h"
#include "harness/typing/glut_keys.h"

namespace {
// What the model says the window shows: the values and the window's size.
struct Shown {
    model::Values values;
    int width = model::windowWidth, height = model::windowHeight;
};

class Explorer : public ViewerTest {
public:
    void SetUp() override {
        ViewerOptions options;
        options.setEnvironment = {{"LD_PRELOAD", build_paths::faketimeLibrary}, {"FAKETIME", "+0 x3600"}};
        ASSERT_NO_FATAL_FAILURE(start(options));
    }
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

// RapidCheck's property on a fresh program for each sequence (its RC_GTEST_FIXTURE_PROP, spelled
// out so that a failure can say how to replay it).
class EverySequence : public Explorer {
public:
    // The names RapidCheck's ExecFixture calls.
    // NOLINTNEXTLINE(readability-identifier-naming)
    void rapidCheck_fixtureSetUp() { SetUp(); }
    void TestBody() override {}
    // NOLINTNEXTLINE(readability-identifier-naming)
    void rapidCheck_fixtureTearDown() { TearDown(); }
    void operator()() {
        rc::state::check(Shown{}, *this,
                         rc::state::gen::execOneOfWithArgs<TypeKeys, TypeKeys, Resize, WaitAnHour>());
    }
};

// RapidCheck's reproduce string comes only as the process ends normally, which a test binary that
// fails does not (harness/test_main.cpp); the configuration with its seed replays the same
// sequences, the same failure and the same shrinking.
TEST(Explorer, EverySequenceOfActionsShowsTheModelsPictureAfterEachAction) {
    rc::detail::checkGTest(&rc::detail::ExecFixture<EverySequence>::exec);
    if (HasFailure()) {
        std::cout << "replay the same sequences, the same failure and its shrinking with RC_PARAMS=\""
                  << rc::detail::configToMinimalString(rc::detail::configuration()) << "\"\n";
    }
}
}  // namespace
