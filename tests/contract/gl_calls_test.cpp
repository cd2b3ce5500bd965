// Every frame's GL calls from the built program, recorded with apitrace over a session of keys and
// read against the model frame by frame; and one frame for each key pressed (GLUT merges the
// redisplays one callback asks for, so a key that makes two frames draws twice by itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/contract/gl_calls.h"
#include "harness/contract/system_calls.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"
#include "harness/typing/glut_keys.h"

namespace {
// A turn first, so that the frames before any key and the keys' own never look alike; then every
// bound key, keys bound to nothing, the eye down to its floor and one refused step past it, a reset
// and more turns and moves.
std::vector<Keysym> sessionKeys() {
    std::vector<Keysym> keys = typedKeys("x");
    for (const model::KeyRule& rule : model::keyRules) {
        keys.push_back(keysymFor(rule.key));
    }
    for (const std::vector<Keysym>& more :
         {typedKeys(
              std::vector<std::string>{"F1", "Home", "End", "Insert", "Escape", "space", "Tab", "09aq"}),
          typedKeys(pressesUntil(model::eyeLoweringKey(), model::eyeBelowItsFloor, 4)),
          typedKeys(std::vector<std::string>{"O", "NBl*3", "Right*5", "Page_Up", "XYZ"})}) {
        keys.insert(keys.end(), more.begin(), more.end());
    }
    return keys;
}

std::string describeSteps(const std::vector<model::TransformStep>& steps) {
    std::string text;
    for (const model::TransformStep& s : steps) {
        text += std::string(s.turn ? " turn(" : " move(") + std::to_string(s.values[0]) + ", " +
                std::to_string(s.values[1]) + ", " + std::to_string(s.values[2]) + ", " +
                std::to_string(s.values[3]) + ")";
    }
    return text;
}

bool sameSteps(const std::vector<model::TransformStep>& traced, const model::Values& values) {
    const auto expected = model::modelTransformSteps(values);
    if (traced.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < traced.size(); ++i) {
        if (traced[i].turn != expected[i].turn || traced[i].values != expected[i].values) {
            return false;
        }
    }
    return true;
}

std::string named(Keysym key) {
    const std::optional<model::Key> glutKey = glutKeyFor(key);
    return glutKey ? model::describe(*glutKey) : "keysym " + std::to_string(key);
}

struct TraceFile {
    TraceFile() : folder(makeScratchDirectory("apitrace")), path(folder + "/session.trace") {}
    ~TraceFile() { removeScratchDirectory(folder); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    std::string folder, path;
};

TEST(GlCalls, EveryFrameOfASessionOfKeysIsTheModelsAndEachKeyMakesOne) {
    const TraceFile trace;
    ASSERT_FALSE(trace.folder.empty());
    ViewerOptions options;
    options.launchPrefix = {build_paths::apitrace, "trace", "--output=" + trace.path};
    // The pause after each key: long against the time GLUT takes from one frame to the next of the
    // same callback, short enough for the session's presses; a second frame later than that is
    // counted with the next key, and the record's frames show it too.
    options.quietSeconds = 0.05;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;

    // Each press as typeKeys makes it (Shift's own press before a capital), one key at a time, and
    // after each the program's frames until it stops drawing: a key that draws twice shows, where
    // keys typed without a pause would let GLUT merge its second frame with the next key's.
    std::vector<Keysym> pressed;
    std::vector<std::string> miscounted;
    for (const Keysym key : sessionKeys()) {
        const std::size_t framesBefore = frameTimes(viewer).size(), pressesBefore = pressed.size();
        ASSERT_TRUE(typeKeys(viewer, {key},
                             [&](Keysym k) {
                                 pressed.push_back(k);
                                 return true;
                             }) &&
                    waitUntilDrawn(viewer))
            << viewer.waitFailure;
        const std::size_t frames = frameTimes(viewer).size() - framesBefore,
                          presses = pressed.size() - pressesBefore;
        if (frames != presses) {
            miscounted.push_back(std::to_string(frames) + " frames for " + std::to_string(presses) +
                                 " presses of " + named(key));
        }
    }
    EXPECT_TRUE(miscounted.empty()) << miscounted.front();
    ASSERT_TRUE(closeWindow(viewer));
    const ExitStatus status = waitForExit(viewer);
    ASSERT_TRUE(status.exited && status.code == 0) << describe(status) << "\n" << capturedStderr(viewer);

    int dumped = -1;
    const std::vector<GlCall> calls =
        parseGlCalls(commandOutput({build_paths::apitrace, "dump", "--color=never", trace.path}, dumped));
    ASSERT_EQ(dumped, 0) << "apitrace dump failed";
    std::vector<std::string> outside;
    const std::vector<TracedFrame> frames = readFrames(calls, outside);
    for (const std::string& problem : outside) {
        ADD_FAILURE() << problem;
    }
    for (const TracedFrame& frame : frames) {
        for (const std::string& problem : frame.problems) {
            ADD_FAILURE() << "frame of swap " << frame.swapCall << ": " << problem;
        }
    }

    // The last frames are the presses' own, one each; the ones before them show the start.
    ASSERT_GT(frames.size(), pressed.size()) << "no frame before the first key";
    const std::size_t first = frames.size() - pressed.size();
    for (std::size_t i = 0; i < first; ++i) {
        EXPECT_TRUE(sameSteps(frames[i].transform, {}))
            << "start frame " << i << ":" << describeSteps(frames[i].transform);
    }
    model::Values values;
    for (std::size_t i = 0; i < pressed.size(); ++i) {
        const std::optional<model::Key> key = glutKeyFor(pressed[i]);
        values = key ? model::apply(values, *key) : values;
        const TracedFrame& frame = frames[first + i];
        EXPECT_TRUE(sameSteps(frame.transform, values))
            << "press " << i << " (" << (key ? model::describe(*key) : "no key") << "), swap "
            << frame.swapCall << ":" << describeSteps(frame.transform)
            << "\n  model: " << model::describe(values);
    }
}
}  // namespace
