// A seeded random run of 100,000 key events through the real GLUT keyboard callbacks in a real GL
// context, one frame drawn after each, checked after every event against a separate, plain model
// of the key rules in single precision. QUORVANE_KEY_FUZZ_SEED repeats a run; a failure prints
// the seed. Limit: the callbacks are called directly, not reached through X key events.
#include <GL/glut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "input/key_commands.h"
#include "scene/view.h"
#include "scene/viewer_state.h"
#include "support/closed_form.h"
#include "support/gl_window.h"

namespace {
constexpr int eventCount = 100000;

struct KeyEvent {
    bool special;
    int key;  // a character 0 to 255, or a special-key code 0 to 255
};

std::string describe(const KeyEvent& e) {
    return std::string(e.special ? "special key " : "character ") + std::to_string(e.key);
}

// What the viewer should hold: the nine values, and the eye the camera was last placed at.
struct Prediction {
    float translateX = 0, translateY = 0, translateZ = 0;
    float angleX = 0, angleY = 0, angleZ = 0;
    float eyeX = 0, eyeY = 0, eyeZ = 0;
    float cameraX = 0, cameraY = 0, cameraZ = 0;
};

// What the run went through, to show that it reached the rules' edges.
struct Coverage {
    long refusedSteps = 0;
    long resets = 0;
    bool sent[2][256] = {};  // [special][key]
};

// One step, added and rounded in single precision.
void step(float& value, float by) { value = value + by; }

void stepEye(Prediction& p, float& value, float by) {
    step(value, by);
    p.cameraX = p.eyeX;
    p.cameraY = p.eyeY;
    p.cameraZ = p.eyeZ;
}

// The character rules, written out case by case.
void predictCharacter(Prediction& p, Coverage& coverage, int key) {
    switch (key) {
        case 'x':
            return step(p.angleX, -0.5f);
        case 'X':
            return step(p.angleX, 0.5f);
        case 'y':
            return step(p.angleY, -0.5f);
        case 'Y':
            return step(p.angleY, 0.5f);
        case 'z':
            return step(p.angleZ, -0.5f);
        case 'Z':
            return step(p.angleZ, 0.5f);
        case 'b':
            return step(p.angleX, -90.0f);
        case 'B':
            return step(p.angleX, 90.0f);
        case 'n':
            return step(p.angleY, -90.0f);
        case 'N':
            return step(p.angleY, 90.0f);
        case 'm':
            return step(p.angleZ, -90.0f);
        case 'M':
            return step(p.angleZ, 90.0f);
        case 'j':
            return stepEye(p, p.eyeX, -0.2f);
        case 'J':
            return stepEye(p, p.eyeX, 0.2f);
        case 'k':
            return stepEye(p, p.eyeY, -0.2f);
        case 'K':
            return stepEye(p, p.eyeY, 0.2f);
        case 'L':
            return stepEye(p, p.eyeZ, 0.2f);
        case 'l':
            // Refused below -14, and the camera is placed again all the same.
            coverage.refusedSteps += p.eyeZ < -14.0f ? 1 : 0;
            return stepEye(p, p.eyeZ, p.eyeZ < -14.0f ? 0.0f : -0.2f);
        case 'o':
        case 'O':
            ++coverage.resets;
            p = Prediction{};
            return;
        default:
            return;
    }
}

void predictSpecial(Prediction& p, int key) {
    switch (key) {
        case GLUT_KEY_LEFT:
            return step(p.translateX, -0.1f);
        case GLUT_KEY_RIGHT:
            return step(p.translateX, 0.1f);
        case GLUT_KEY_DOWN:
            return step(p.translateY, -0.1f);
        case GLUT_KEY_UP:
            return step(p.translateY, 0.1f);
        case GLUT_KEY_PAGE_UP:
            return step(p.translateZ, -0.1f);
        case GLUT_KEY_PAGE_DOWN:
            return step(p.translateZ, 0.1f);
        default:
            return;
    }
}

// Three in four events are one of all 512 codes, evenly; the rest hold down one of the keys that
// change something (not the reset) for up to 100 repeats, so that values wander far and the eye
// reaches its floor.
class KeySequence {
public:
    explicit KeySequence(std::uint32_t seed) : random_(seed) {}

    KeyEvent next() {
        if (repeatsLeft_ > 0) {
            --repeatsLeft_;
            return held_;
        }
        if (draw(4) != 0) {
            return {draw(2) == 1, static_cast<int>(draw(256))};
        }
        static const char changingCharacters[] = "xXyYzZbBnNmMjJkKlL";
        const std::uint32_t pick = draw(24);
        held_ = pick < 18 ? KeyEvent{false, static_cast<unsigned char>(changingCharacters[pick])}
                          : KeyEvent{true, GLUT_KEY_LEFT + static_cast<int>(pick - 18)};
        repeatsLeft_ = draw(2) == 0 ? 0 : static_cast<int>(draw(100));
        return held_;
    }

    int mousePosition() { return static_cast<int>(draw(600)); }

private:
    std::uint32_t draw(std::uint32_t below) { return random_() % below; }

    std::mt19937 random_;
    KeyEvent held_{false, 0};
    int repeatsLeft_ = 0;
};

std::uint32_t chooseSeed() {
    if (const char* given = std::getenv("QUORVANE_KEY_FUZZ_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
    }
    return std::random_device{}();
}

::testing::AssertionResult stateAsPredicted(const ViewerState& s, const Prediction& p) {
    const float actual[9] = {s.translateX, s.translateY, s.translateZ, s.angleX, s.angleY,
                             s.angleZ,     s.eyeX,       s.eyeY,       s.eyeZ};
    const float expected[9] = {p.translateX, p.translateY, p.translateZ, p.angleX, p.angleY,
                               p.angleZ,     p.eyeX,       p.eyeY,       p.eyeZ};
    static const char* const names[9] = {"translateX", "translateY", "translateZ", "angleX", "angleY",
                                         "angleZ",     "eyeX",       "eyeY",       "eyeZ"};
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(actual[i])) {
            return ::testing::AssertionFailure() << names[i] << " is " << actual[i];
        }
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << names[i] << " is " << actual[i] << ", the key rules give " << expected[i];
        }
    }
    if (!(s.eyeZ >= -14.2000003f)) {
        return ::testing::AssertionFailure() << "eyeZ fell to " << s.eyeZ;
    }
    return ::testing::AssertionSuccess();
}

// The modelview is the camera at the predicted eye, within float rounding of GLU's arithmetic,
// which grows with the eye's distance from the origin.
::testing::AssertionResult cameraAsPredicted(const std::array<float, 16>& modelview, const Prediction& p) {
    const double eyeZ = double{p.cameraZ} + 15.0;
    const Matrix4 expected = lookAt(p.cameraX, p.cameraY, eyeZ, 0, 0, 0, 0, 1, 0);
    const double distance =
        std::sqrt(double{p.cameraX} * p.cameraX + double{p.cameraY} * p.cameraY + eyeZ * eyeZ);
    const double tolerance = 2e-6 * std::max(1.0, distance);
    for (std::size_t i = 0; i < 16; ++i) {
        if (!(std::fabs(modelview[i] - expected[i]) <= tolerance)) {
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
    const std::uint32_t seed = chooseSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " (set QUORVANE_KEY_FUZZ_SEED to repeat)");
    KeySequence sequence(seed);
    Prediction prediction;
    Coverage coverage;

    for (int i = 0; i < eventCount; ++i) {
        const KeyEvent event = sequence.next();
        coverage.sent[event.special][event.key] = true;
        const int x = sequence.mousePosition();
        const int y = sequence.mousePosition();
        if (event.special) {
            handleSpecialKey(event.key, x, y);
            predictSpecial(prediction, event.key);
        } else {
            handleKey(static_cast<unsigned char>(event.key), x, y);
            predictCharacter(prediction, coverage, event.key);
        }
        const std::string where = "event " + std::to_string(i) + ", " + describe(event);

        ASSERT_TRUE(stateAsPredicted(viewerState(), prediction)) << where;
        ASSERT_TRUE(modelviewCurrentWithoutError()) << where;
        const auto before = currentMatrix(GL_MODELVIEW_MATRIX);
        ASSERT_TRUE(cameraAsPredicted(before, prediction)) << where;

        ASSERT_EQ(processWindowEvents(), 1) << where << ": the key's redraw request gives one frame";
        ASSERT_TRUE(modelviewCurrentWithoutError()) << where << ", after the frame";
        const auto after = currentMatrix(GL_MODELVIEW_MATRIX);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is what is asked
        ASSERT_EQ(std::memcmp(before.data(), after.data(), sizeof before), 0)
            << where << ": the frame changed the modelview";
    }

    EXPECT_GT(coverage.refusedSteps, 0) << "the run never reached the eye's floor";
    EXPECT_GT(coverage.resets, 0) << "the run never reset";
    for (int special = 0; special < 2; ++special) {
        for (int key = 0; key < 256; ++key) {
            EXPECT_TRUE(coverage.sent[special][key]) << describe({special == 1, key}) << " was never sent";
        }
    }
}
}  // namespace
