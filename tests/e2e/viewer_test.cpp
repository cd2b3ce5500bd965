// The end-to-end fixture: start, typing, judged pictures, and the checks that close every case.
#include "e2e/viewer_test.h"

#include <cstdlib>

std::string currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "e2e" : std::string(info->test_suite_name()) + "." + info->name();
}

void ViewerTest::start(const ViewerOptions& options) {
    viewer = std::make_unique<Viewer>(options);
    ASSERT_TRUE(viewer->ok()) << viewer->failure;
}

void ViewerTest::TearDown() {
    if (!viewer) {
        return;
    }
    EXPECT_EQ(capturedStdout(*viewer), "") << "the program wrote to stdout";
    EXPECT_EQ(capturedStderr(*viewer), "") << "the program wrote to stderr";
    EXPECT_FALSE(endedUnexpectedly(*viewer)) << "the program ended unasked: " << describe(viewer->status);
    if (!isRunning(*viewer) && viewer->pid > 0) {
        EXPECT_TRUE(viewer->status.exited && viewer->status.code == 0)
            << "the program ended: " << describe(viewer->status);
    }
}

void ViewerTest::type(const std::vector<std::string>& words) {
    const std::vector<Keysym> keys = typedKeys(words);
    if (keys.empty()) {
        return;
    }
    ASSERT_TRUE(pressKeys(*viewer, keys)) << "a key is missing from the X server's keymap";
    ASSERT_TRUE(waitUntilDrawn(*viewer))
        << "the program did not draw after the keys: " << viewer->waitFailure;
}

::testing::AssertionResult ViewerTest::showsAxes(const model::Values& values, const std::string& label) {
    shown = waitForPicture(*viewer, [&](const Picture& p) { return judgePicture(p, values).ok(); });
    const std::string name = currentTestName() + (label.empty() ? "" : "-" + label);
    const std::string report = judgeAndReport(name, shown, values);
    if (std::getenv("QUORVANE_E2E_KEEP_PICTURES") != nullptr) {
        savePicture(name + "-actual", shown);
        savePicture(name + "-expected-overlay", expectedOverlay(shown, values, judgePicture(shown, values)));
    }
    if (report.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << report << (viewer->waitFailure.empty() ? "" : "\nthe wait gave up: ") << viewer->waitFailure;
}
