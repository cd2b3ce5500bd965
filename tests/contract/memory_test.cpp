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
#include "harness/driver.h"
#include "harness/expected.h"
#include "harness/viewer_model.h"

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

    // The bound, from glibc's malloc (mallopt(3)): it gives each thread that allocates an arena of
    // its own (the main thread the main one, the [heap]), so there are at most as many arenas as
    // threads. An arena grows by the request rounded up to a page plus its top pad, M_TOP_PAD, and
    // gives its free top back only once that is over M_TRIM_THRESHOLD; both are 128 KiB unless
    // set. So between two quiet moments of a program that keeps no more than it did, an arena may
    // be one growth larger (a page's request plus the pad), and its resident part may grow by that
    // growth and by the pad of its last growth, which it may not have touched yet. Hence: the heap
    // one growth, its resident part two, the anonymous resident memory two for each arena. A key
    // that keeps even one byte (a 32-byte block) grows the heap by 3 MiB over the flood.
    const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    const long growthKiB = 128 + pageKiB;
    const long arenas = std::max(warm.threads, flooded.threads);
    const std::string both = "after " + std::to_string(warmKeys) + " keys: " + describe(warm) + "\nafter " +
                             std::to_string(floodKeys) + " keys: " + describe(flooded);
    EXPECT_LE(flooded.heapSizeKiB - warm.heapSizeKiB, growthKiB) << both;
    EXPECT_LE(flooded.heapResidentKiB - warm.heapResidentKiB, 2 * growthKiB) << both;
    EXPECT_LE(flooded.residentKiB - warm.residentKiB, arenas * 2 * growthKiB) << both;
}
}  // namespace
