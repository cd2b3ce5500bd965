// Nothing grows with use: the program's memory after a flood of 100,000 keys against the same
// program after its first 1,000, beside the same of the reference drawing on the same GL driver,
// whose growth is the driver's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <vector>

#include "harness/build_paths.h"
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

// The program's memory after its first thousand keys and after the flood.
struct Flood {
    ProcessMemory warm, flooded;
    long heapSize() const { return flooded.heapSizeKiB - warm.heapSizeKiB; }
    long heapResident() const { return flooded.heapResidentKiB - warm.heapResidentKiB; }
    long resident() const { return flooded.residentKiB - warm.residentKiB; }
    std::string text() const {
        return "after " + std::to_string(warmKeys) + " keys: " + describe(warm) + "; after " +
               std::to_string(floodKeys) + " keys: " + describe(flooded);
    }
};

// A flood for the viewer (an empty `program`) or the reference drawing, on a fresh X server.
void flood(const std::string& program, const std::string& title, Flood& memory) {
    // A batch's first frame follows all of it, so the driver's quiet time after it need not be
    // long (0.15 s a batch would be most of the case's time).
    ViewerOptions options;
    options.quietSeconds = 0.02;
    if (!program.empty()) {
        options.program = program;
    }
    options.windowTitle = title;
    Viewer viewer(options);
    ASSERT_TRUE(viewer.ok()) << viewer.failure;
    ASSERT_TRUE(typeInStoppedBatches(viewer, 0, warmKeys)) << viewer.waitFailure;
    memory.warm = processMemory(viewer.pid);
    ASSERT_TRUE(memory.warm.read);
    ASSERT_TRUE(typeInStoppedBatches(viewer, warmKeys, floodKeys - warmKeys)) << viewer.waitFailure;
    memory.flooded = processMemory(viewer.pid);
    ASSERT_TRUE(memory.flooded.read);
}

// The viewer grows over the flood by no more than the reference drawing does, the same keys in the
// same batches on the same GL driver, plus the bound. The reference draws the same frames through
// the same GLUT and driver and keeps nothing a key, so its growth is what the driver and the
// allocator add by themselves: none under llvmpipe and softpipe but glibc's arena growths, some
// 790 KiB under zink.
// The bound. A key that keeps anything keeps at least glibc's least block, 32 bytes (16 on a 32-bit
// system), so over the flood's 99,000 keys after the first thousand the heap and both resident
// figures grow by at least 99,000 × 16 bytes, some 1.5 MiB, more than the reference's; half of that,
// about 770 KiB, fails any memory kept for every key, on either word size. What the allocator may
// add beyond the reference's in one run is far less but not fixed: glibc grows an arena by the
// request and its 128 KiB top pad (mallopt(3)), and raises its mmap threshold as mapped blocks are
// freed, which moves later requests of the GL driver into the heap; under softpipe that has been
// one or two such growths (132 to 264 KiB) in one run and none in the other.
TEST(Memory, AFloodOfKeysGrowsTheProgramNoMoreThanTheReferenceDrawing) {
    Flood program, reference;
    ASSERT_NO_FATAL_FAILURE(flood(build_paths::referenceProgram, "Quorvane Reference", reference));
    ASSERT_NO_FATAL_FAILURE(flood("", model::windowTitle, program));
    constexpr std::size_t leastBlockBytes = 16;
    const long boundKiB = static_cast<long>((floodKeys - warmKeys) * leastBlockBytes / 1024 / 2);
    const std::string both = "the viewer " + program.text() + "\nthe reference drawing " + reference.text();
    EXPECT_LE(program.heapSize() - reference.heapSize(), boundKiB) << both;
    EXPECT_LE(program.heapResident() - reference.heapResident(), boundKiB) << both;
    EXPECT_LE(program.resident() - reference.resident(), boundKiB) << both;
}
}  // namespace
