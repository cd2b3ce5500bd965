// The reference drawing's pictures kept for a run of ctest: a kept picture read back is, pixel for
// pixel and in what of it was read from the screen, the one the reference drew; and a request of
// other values, size or stipple, or the same request on a server of another configuration, is drawn
// and kept on its own, never read from another's. Each case marks its requests with an environment
// variable of its own (the environment is part of a request's key), so that its first drawing is
// always a new one and its kept pictures are told from those of the tests that run beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/display/virtual_display.h"
#include "harness/driver/reference_run.h"
#include "harness/model/viewer_model.h"

namespace {
// The kept pictures whose key holds `mark`.
int keptWith(const std::string& mark) {
    int count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(build_paths::referenceMemo, error)) {
        if (!entry.is_regular_file(error)) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        count += text.find(mark) != std::string::npos ? 1 : 0;
    }
    return count;
}

class KeptReference : public ::testing::Test {
protected:
    void SetUp() override {
        mark = "QUORVANE_KEPT_REFERENCE_CASE=" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(getpid());
        setenv("QUORVANE_KEPT_REFERENCE_CASE", mark.substr(mark.find('=') + 1).c_str(), 1);
    }
    void TearDown() override { unsetenv("QUORVANE_KEPT_REFERENCE_CASE"); }

    Picture drawn(const VirtualDisplay& display, int screenWidth, const ReferenceRequest& request) {
        std::string failure;
        Picture picture = drawReference(display.name, screenWidth, 1024, request, 30, &failure);
        EXPECT_TRUE(failure.empty()) << failure;
        return picture;
    }
    std::string mark;
};

bool samePicture(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.readLeft == b.readLeft &&
           a.readTop == b.readTop && a.readRight == b.readRight && a.readBottom == b.readBottom;
}

TEST_F(KeptReference, IsThePictureDrawnAndOnlyForItsOwnRequestAndServer) {
    VirtualDisplay display = startVirtualDisplay(1280, 1024);
    VirtualDisplay denser = startVirtualDisplay(1280, 1024, 192);
    ASSERT_GT(display.pid, 0);
    ASSERT_GT(denser.pid, 0);
    model::Values turned;
    turned.*model::valueFields[0].field = 30.0f;
    ReferenceRequest start, other = start, smaller = start, dashed = start, partlyOff = start;
    other.values = turned;
    smaller.width = 300;
    smaller.height = 200;
    dashed.pattern = 0x00FF;
    partlyOff.width = 1400;  // wider than the screen: its right-hand part is off it
    const ReferenceRequest requests[] = {start, other, smaller, dashed, partlyOff};
    int kept = 0;
    for (const ReferenceRequest& request : requests) {
        const Picture first = drawn(display, 1280, request);
        EXPECT_EQ(keptWith(mark), ++kept) << "the drawing was not kept, or another's was read";
        const Picture again = drawn(display, 1280, request);
        EXPECT_EQ(keptWith(mark), kept) << "the kept picture was not read";
        EXPECT_TRUE(samePicture(first, again))
            << "the kept picture of " << request.width << "x" << request.height << " is not the one drawn";
    }
    const Picture elsewhere = drawn(denser, 1280, start);
    EXPECT_EQ(keptWith(mark), ++kept) << "a server of another density read the first server's picture";
    EXPECT_FALSE(drawn(display, 1280, other).pixels == drawn(display, 1280, start).pixels);
    EXPECT_TRUE(samePicture(elsewhere, drawn(display, 1280, start)));
    stopVirtualDisplay(denser);
    stopVirtualDisplay(display);
}
}  // namespace
