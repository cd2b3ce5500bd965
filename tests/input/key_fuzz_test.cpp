// A seeded random run of 100,000 key events through the real GLUT keyboard callbacks in a real GL
// context, one frame drawn after each, checked after every event against the key rules of the
// viewer model. QUORVANE_KEY_FUZZ_SEED repeats a run; a failure prints the seed. Each thousand
// events are first drawn (one in ten) by a baseline that does only what the program must, and the program's
// part fails as soon as it takes far more CPU time than the baseline's. Limits: the callbacks are
// called directly, not reached through X key events; a program that waited without using the
// processor would not be seen by that bound, only by its frames, which are counted.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "harness/model/viewer_model.h"
#include "harness/unit/gl_window.h"
#include "harness/unit/state_check.h"
#include "input/key_commands.h"
#include "scene/viewer_state.h"

namespace {
// The process's CPU time, its GL driver's work included: what other processes of a busy machine
// do adds nothing to it, as it added to the wall time that a bound of this run once crossed
// under load.
using CpuTime = std::chrono::nanoseconds;
CpuTime cpuTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

constexpr int eventCount = 100000;
constexpr int chunkEvents = 1000;

// The program's part of a chunk (its key callbacks and its frames) may take at most this many
// times the CPU time the baseline took for the same events just before. Both do the same work for
// an event: a step of the key rules, a redisplay request, one frame of the same six half-axes in
// the same render state, so the ratio is near 1, and the program's reaching its steps through its
// own callbacks and GLUT's leaves it within half as much again. CPU time leaves out the time that
// other processes hold the core; what a busy machine still adds to it is a core shared with a
// busy sibling thread and caches refilled after each switch, which make the same work cost up to
// twice the CPU time it cost a moment before. 1.5 × 2 = 3, and 4 leaves a quarter more for the
// one-in-ten sample of the baseline's events standing for all of them.
constexpr double slowestRatio = 4;

// The baseline draws one event in this many of each thousand, and its time for them, taken this many
// times, stands for the thousand's: each event is the same work for it (a step, a request, one frame
// of the same six halves), so a hundred tell a thousand's time, and the ratio above is left for the
// machine. Drawing every event doubled the fuzz's time.
constexpr int baselineSampling = 10;

struct Event {
    model::Key key;
    int x, y;
};

// The baseline's frame: the model's frame for the values it has stepped to, with the render state
// the program has set (the stipple switched as the program must), the modelview put back.
model::Values baselineValues;

void drawBaselineFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    for (const model::TransformStep& step : model::modelTransformSteps(baselineValues)) {
        const std::array<float, 4>& v = step.values;
        if (step.turn) {
            glRotatef(v[0], v[1], v[2], v[3]);
        } else {
            glTranslatef(v[0], v[1], v[2]);
        }
    }
    for (const bool dotted : {false, true}) {
        if (dotted) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(model::stippleFactor, model::stipplePattern);
        }
        glBegin(GL_LINES);
        for (const model::HalfAxis& half : model::halfAxes) {
            if (half.dotted == dotted) {
                glColor3f(half.colour[0], half.colour[1], half.colour[2]);
                glVertex3d(half.from[0], half.from[1], half.from[2]);
                glVertex3d(half.to[0], half.to[1], half.to[2]);
            }
        }
        glEnd();
    }
    glDisable(GL_LINE_STIPPLE);
    glPopMatrix();
    glutSwapBuffers();
}

// The baseline's time for the events, from one in baselineSampling of them: the model's step, a
// redisplay request and the frame it gives, each as the program must; false if an event did not give
// one frame.
bool timeBaseline(const std::vector<Event>& events, CpuTime& took) {
    drawFramesWith(drawBaselineFrame);
    bool oneFrameEach = true;
    const auto start = cpuTime();
    for (std::size_t i = 0; i < events.size(); i += baselineSampling) {
        baselineValues = model::apply(baselineValues, events[i].key);
        glutPostRedisplay();
        oneFrameEach &= processWindowEvents() == 1;
    }
    took = (cpuTime() - start) * baselineSampling;
    drawFramesWith(nullptr);
    return oneFrameEach;
}

double milliseconds(CpuTime d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the run went through, to show that it reached the rules' edges.
struct Coverage {
    long refusedSteps = 0;
    long resets = 0;
    bool sent[2][256] = {};  // [special][code]
};

// The bound keys that step a value: the ones worth holding down.
std::vector<model::Key> steppingKeys() {
    std::vector<model::Key> keys;
    for (const model::KeyRule& rule : model::keyRules) {
        if (rule.field != nullptr) {
            keys.push_back(rule.key);
        }
    }
    return keys;
}

// Three in four events are one of all 512 codes, evenly; the rest hold down one of the keys that
// step a value (not the reset) for up to 100 repeats, so that values wander far and the eye
// reaches its floor.
class KeySequence {
public:
    explicit KeySequence(std::uint32_t seed) : random_(seed) {}

    model::Key next() {
        if (repeatsLeft_ > 0) {
            --repeatsLeft_;
            return held_;
        }
        if (draw(4) != 0) {
            return {draw(2) == 1, static_cast<int>(draw(256))};
        }
        held_ = stepping_[draw(static_cast<std::uint32_t>(stepping_.size()))];
        repeatsLeft_ = draw(2) == 0 ? 0 : static_cast<int>(draw(100));
        return held_;
    }

    int mousePosition() { return static_cast<int>(draw(600)); }

private:
    std::uint32_t draw(std::uint32_t below) { return static_cast<std::uint32_t>(random_() % below); }

    std::mt19937 random_;
    const std::vector<model::Key> stepping_ = steppingKeys();
    model::Key held_;
    int repeatsLeft_ = 0;
};

// QUORVANE_KEY_FUZZ_SEED when it is set, else a random seed. False, with the reason, when the
// variable holds anything but a whole number that fits in 32 bits.
bool chooseSeed(std::uint32_t& seed, std::string& refusal) {
    const char* given = std::getenv("QUORVANE_KEY_FUZZ_SEED");
    if (given == nullptr) {
        seed = std::random_device{}();
        return true;
    }
    const std::string text = given;
    errno = 0;
    const unsigned long long value = std::strtoull(given, nullptr, 10);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE ||
        value > std::numeric_limits<std::uint32_t>::max()) {
        refusal = "QUORVANE_KEY_FUZZ_SEED is \"" + text +
                  "\", which is not a seed: give a whole number from 0 to " +
                  std::to_string(std::numeric_limits<std::uint32_t>::max());
        return false;
    }
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// The modelview is the camera at the eye last placed, within float rounding of GLU's arithmetic,
// which grows with the eye's distance from the origin.
::testing::AssertionResult cameraAsPredicted(const std::array<float, 16>& modelview,
                                             const model::Values& placed) {
    const Matrix4 expected = model::viewFor(placed);
    const auto eyeX = static_cast<double>(placed.eyeX), eyeY = static_cast<double>(placed.eyeY);
    const double eyeZ = static_cast<double>(placed.eyeZ) + model::restingEyeZ;
    const double distance = std::sqrt(eyeX * eyeX + eyeY * eyeY + eyeZ * eyeZ);
    const double tolerance = 2e-6 * std::max(1.0, distance);
    for (std::size_t i = 0; i < 16; ++i) {
        if (!(std::fabs(static_cast<double>(modelview[i]) - expected[i]) <= tolerance)) {
            return ::testing::AssertionFailure() << "modelview element " << i << " is " << modelview[i]
                                                 << ", the camera at the predicted eye gives " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

class KeyFuzz : public ::testing::Test {
protected:
    // A small window keeps 100,000 frames quick; the window's size plays no part in the key rules.
    void SetUp() override {
        resetViewer();
        glutReshapeWindow(16, 16);
        for (int attempt = 0; attempt < 200 && glutGet(GLUT_WINDOW_WIDTH) != 16; ++attempt) {
            processWindowEvents();
        }
        ASSERT_EQ(glutGet(GLUT_WINDOW_WIDTH), 16);
        processWindowEvents();
    }
    void TearDown() override { resetViewer(); }
};

TEST_F(KeyFuzz, EveryEventLeavesTheStateTheKeyRulesPredict) {
    std::uint32_t seed = 0;
    std::string refusal;
    ASSERT_TRUE(chooseSeed(seed, refusal)) << refusal;
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (set QUORVANE_KEY_FUZZ_SEED to repeat)");
    KeySequence sequence(seed);
    model::Values predicted, placed;  // the values, and the values when the camera was last placed
    Coverage coverage;
    const float lowestEyeZ = model::eyeZFloor + model::ruleFor(model::eyeLoweringKey())->step;

    std::vector<Event> chunk;
    CpuTime baselineTook{}, programTook{};
    for (int i = 0; i < eventCount; ++i) {
        if (i % chunkEvents == 0) {
            chunk.clear();
            for (int k = i; k < std::min(eventCount, i + chunkEvents); ++k) {
                const model::Key next = sequence.next();
                const int x = sequence.mousePosition();
                chunk.push_back({next, x, sequence.mousePosition()});
            }
            ASSERT_TRUE(timeBaseline(chunk, baselineTook)) << "a baseline event gave no frame or two";
            programTook = {};
        }
        const Event& event = chunk[static_cast<std::size_t>(i % chunkEvents)];
        const model::Key key = event.key;
        coverage.sent[key.special][key.code] = true;
        auto start = cpuTime();
        if (key.special) {
            handleSpecialKey(key.code, event.x, event.y);
        } else {
            handleKey(static_cast<unsigned char>(key.code), event.x, event.y);
        }
        programTook += cpuTime() - start;
        const model::KeyRule* rule = model::ruleFor(key);
        const model::Values previous = predicted;
        predicted = model::apply(predicted, key);
        const bool steps = rule != nullptr && rule->field != nullptr;
        coverage.refusedSteps += steps && model::sameValues(previous, predicted) ? 1 : 0;
        coverage.resets += rule != nullptr && !steps ? 1 : 0;
        if (model::placesCamera(key)) {
            placed = predicted;
        }
        const std::string where = "event " + std::to_string(i) + ", " + model::describe(key);

        ASSERT_TRUE(stateIs(predicted)) << where;
        ASSERT_GE(viewerState().eyeZ, lowestEyeZ) << where;
        ASSERT_TRUE(modelviewCurrentWithoutError()) << where;
        const auto before = currentMatrix(GL_MODELVIEW_MATRIX);
        ASSERT_TRUE(cameraAsPredicted(before, placed)) << where;

        start = cpuTime();
        const int frames = processWindowEvents();
        programTook += cpuTime() - start;
        ASSERT_EQ(frames, 1) << where << ": the key's redraw request gives one frame";
        ASSERT_LE(milliseconds(programTook), slowestRatio * milliseconds(baselineTook))
            << where << ": the program's callbacks and frames for the " << i % chunkEvents + 1
            << " events of this thousand so far took " << milliseconds(programTook) << " ms, more than "
            << slowestRatio << " times the " << milliseconds(baselineTook)
            << " ms the baseline took for all of them (" << baselineSampling << " times its time for one in "
            << baselineSampling << ")";
        ASSERT_TRUE(modelviewCurrentWithoutError()) << where << ", after the frame";
        const auto after = currentMatrix(GL_MODELVIEW_MATRIX);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is what is asked
        ASSERT_EQ(std::memcmp(before.data(), after.data(), sizeof before), 0)
            << where << ": the frame changed the modelview";
    }

    EXPECT_GT(coverage.refusedSteps, 0) << "the run never reached the eye's floor";
    EXPECT_GT(coverage.resets, 0) << "the run never reset";
    for (const model::Key key : model::everyKey()) {
        EXPECT_TRUE(coverage.sent[key.special][key.code]) << model::describe(key) << " was never sent";
    }
}
}  // namespace
