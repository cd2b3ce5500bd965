// The fixture of the end-to-end cases: a fresh viewer (and so its own X server) for each test, and
// at the end of each the rules every run obeys: it never writes to stdout or stderr, and it is
// either still running or, its window closed, ended with status 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/driver.h"
#include "harness/expected.h"

class ViewerTest : public ::testing::Test {
protected:
    // Starts the viewer; use as ASSERT_NO_FATAL_FAILURE(start()).
    void start(const ViewerOptions& options = ViewerOptions{});
    void TearDown() override;

    // Types the key words (expected.h's typedKeys) and waits until they are drawn.
    void type(const std::vector<std::string>& words);

    // Waits (bounded) until the window shows the axes as `values` place them, and judges the
    // picture; on failure the message names the PNG files written. The picture is kept in `shown`.
    ::testing::AssertionResult showsAxes(const model::Values& values, const std::string& label = "");

    // The picture once the program has stopped drawing.
    Picture picture() { return readPictureWhenDrawn(*viewer); }

    std::unique_ptr<Viewer> viewer;
    Picture shown;
};

// The running test's name, usable in file names ("Suite.Case/3").
std::string currentTestName();
