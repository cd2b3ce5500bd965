// Nothing grows with use: the program's memory after a flood of 100,000 keys against the same
// program after its first 1,000.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <vector>

#include "harness/contract/process_memory.h"
#include "harness/driver/driver.h"
#include "harness/model/viewer_model.h"
#include "harness/typing/glut_keys.h"

namespace {
constexpr std::size_t warmKeys = 1000, floodKeys = 100000;

// Every key the model binds and a few bound to nothing, over and over: the first thousand run
// every path the program has for a key many times.
std::vector<Keysym> keysFrom(std::size_t first, std::size_t count) {
    std::vector<Keysym> cycle;
    for (const model::KeyRule& rule : model::keyRules) {
        cycle.push_back(keysymFor(rule.key));
    }
    for (const Keysym k : typedKeys(std::vector<std::string>{"F1", "Home", "space", "q"})) {
        cycle.push_back(k);
    }
    std::vector<Keysym> keys;
    for (std::size_t i = first; i < first + count; ++i) {
        keys.push_back(cycle[i % cycle.size()]);
    }
    return keys;
}

bool stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t afterName = text.rfind(')');
    return afterName != std::string::npos && text.compare(afterName, 4, ") T ") == 0;
}

// Keys in batches of warmKeys, each sent while the program is stopped and taken in full before the
// next. Xlib keeps the queue of events it has read at its largest length ever, and how long that
// grows in an unpaced flood depends on how far the program falls behind, which is the machine's
// timing; with each batch queued whole before the program reads it, every batch makes the queue
// as long as the first did. A batch's events (under 4 a key, 32 bytes each: some 128 KiB) fit in
// the socket to the program (Linux gives a Unix socket 208 KiB), so the program, which reads
// events until none is left before it draws, draws its first frame after the whole batch.
// Resizing would order that too, but Mesa's memory changes with each resize.
bool typeInStoppedBatches(Viewer& viewer, std::size_t first, std::size_t count) {
    for (std::size_t at = first; at < first + count; at += warmKeys) {
        kill(viewer.pid, SIGSTOP);
        for (int tries = 0; tries < 10000 && !stopped(viewer.pid); ++tries) {
            usleep(100);  // a stop takes effect at once; this bounds a wait on the kernel alone
        }
        const bool sent = stopped(viewer.pid) && pressKeys(viewer, keysFrom(at, warmKeys));
        kill(viewer.pid, SIGCONT);
        if (!sent || !waitUntilDrawn(viewer)) {
            viewer.waitFailure = "batch at key " + std::to_string(at) + ": " + viewer.waitFailure;
            return false;
        }
    }
    return true;
}

TEST(Memory, AFloodOfKeysKeepsTheMemoryOfTheFirstThousand) {
    // A batch's first frame follows all of it, so the driver's quiet time after it need not be
    // long (0.15 s a batch would be most of the case's time).
    ViewerOptions options;
    options.quietSeconds = 0.02;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    ASSERT_TRUE(typeInStoppedBatches(viewer, 0, warmKeys)) << viewer.waitFailure;
    const ProcessMemory warm = processMemory(viewer.pid);
    ASSERT_TRUE(warm.read);

    ASSERT_TRUE(typeInStoppedBatches(viewer, warmKeys, floodKeys - warmKeys)) << viewer.waitFailure;
    const ProcessMemory flooded = processMemory(viewer.pid);
    ASSERT_TRUE(flooded.read);

    // The bound. A key that keeps anything keeps at least glibc's least block, 32 bytes (16 on a
    // 32-bit system), so over the flood's 99,000 keys after the first thousand the heap and both
    // resident figures grow by at least 99,000 × 16 bytes, some 1.5 MiB; half of that, about 770 KiB,
    // fails any memory kept for every key, on either word size. What the allocator and the GL driver
    // may add without anything being kept is far less but not fixed: glibc grows an arena by the
    // request and its 128 KiB top pad (mallopt(3)), and raises its mmap threshold as mapped blocks
    // are freed, which moves later requests of the GL driver into the heap; under softpipe that has
    // been one or two such growths (132 to 264 KiB), which a bound of one growth failed by a page.
    constexpr std::size_t leastBlockBytes = 16;
    const long boundKiB = static_cast<long>((floodKeys - warmKeys) * leastBlockBytes / 1024 / 2);
    const std::string both = "after " + std::to_string(warmKeys) + " keys: " + describe(warm) + "\nafter " +
                             std::to_string(floodKeys) + " keys: " + describe(flooded);
    EXPECT_LE(flooded.heapSizeKiB - warm.heapSizeKiB, boundKiB) << both;
    EXPECT_LE(flooded.heapResidentKiB - warm.heapResidentKiB, boundKiB) << both;
    EXPECT_LE(flooded.residentKiB - warm.residentKiB, boundKiB) << both;
}
}  // namespace
