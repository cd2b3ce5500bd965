// The installed program (QUORVANE_PACKAGED_PROGRAM: the package's /usr/bin/quorvane under
// autopkgtest, or the binary unpacked from the built .deb), run once as a user would: the start
// picture, then closing the window ends it with status 0.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/viewer_test.h"

namespace {
class PackagedViewer : public ViewerTest {};

TEST_F(PackagedViewer, ShowsTheStartPictureAndExitsCleanlyWhenClosed) {
    const char* program = std::getenv("QUORVANE_PACKAGED_PROGRAM");
    ASSERT_NE(program, nullptr) << "QUORVANE_PACKAGED_PROGRAM names the installed program";
    ViewerOptions options;
    options.program = program;
    ASSERT_NO_FATAL_FAILURE(start(options));
    EXPECT_TRUE(showsAxes(model::Values{}, "start"));
    ASSERT_TRUE(closeWindow(*viewer));
    const ExitStatus status = waitForExit(*viewer);
    EXPECT_TRUE(status.exited && status.code == 0) << describe(status);
}
}  // namespace
