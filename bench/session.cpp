// The steps of one run. The end-to-end driver starts the program and collects its end; the timed
// parts go through the benchmark's own window watch, which sees the window from its creation on
// and times every frame. A frame counts as visible once the X server reports the window damaged
// by it. Every wait is bounded and generous; the times measured are reported, never judged here.
#include "session.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "e2e/driver.h"
#include "median.h"
#include "process_probe.h"
#include "support/picture_judge.h"
#include "support/virtual_display.h"
#include "window_watch.h"

namespace {
constexpr double windowTimeoutSeconds = 30;
constexpr double frameTimeoutSeconds = 10;
constexpr double floodTimeoutSeconds = 60;
constexpr double exitTimeoutSeconds = 10;
// A flood has ended when no frame has come for this long and the last one is the expected picture.
constexpr auto floodQuiet = std::chrono::milliseconds(300);

struct Run {
    const Program& program;
    const SessionSettings& settings;
    VirtualDisplay server;
    WindowWatch watch;
    FrameCounter counter;
    std::unique_ptr<Viewer> viewer;  // the process: killed, if it still runs, when the run ends
    Clock::time_point startedAt;     // just before the program was started
    std::string error;

    Run(const Program& p, const SessionSettings& s) : program(p), settings(s) {}
    ~Run() {
        viewer.reset();
        closeWatch(watch);
        stopVirtualDisplay(server);
        removeFrameCounter(counter);
    }
    pid_t pid() const { return viewer ? viewer->pid : -1; }
};

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool fail(Run& run, const std::string& why) {
    run.error = why;
    const std::string errors = run.viewer ? capturedStderr(*run.viewer) : "";
    if (!errors.empty()) {
        run.error += "; the program's standard error:\n" + errors;
    }
    return false;
}

// The axes at their start in the 600 × 600 window, as the tests' picture judge holds them.
bool showsStart(const Program& program, const Picture& picture) {
    if (picture.pixels.empty()) {
        return false;
    }
    if (!program.drawsAxes) {
        return allBlack(picture);
    }
    return picture.width == 600 && picture.height == 600 && judgePicture(picture, model::Values{}).ok();
}

bool start(Run& run) {
    run.server = startVirtualDisplay();
    if (run.server.pid < 0) {
        return fail(run, "Xvfb did not start");
    }
    std::string why;
    if (!openWatch(run.watch, run.server.name, why)) {
        return fail(run, why);
    }
    run.counter = createFrameCounter();
    if (run.counter.value == nullptr) {
        return fail(run, "cannot create the frame counter file");
    }
    ViewerOptions options;
    options.program = run.program.path;
    options.startDisplay = false;
    options.waitForWindow = false;
    options.setEnvironment = {{"DISPLAY", run.server.name},
                              {"LD_PRELOAD", run.settings.frameCounterLibrary},
                              {"QUORVANE_BENCH_FRAME_COUNTER", run.counter.path},
                              {"LIBGL_ALWAYS_SOFTWARE", "1"},
                              {"GALLIUM_DRIVER", "llvmpipe"}};
    run.startedAt = Clock::now();
    run.viewer = std::make_unique<Viewer>(options);
    return run.viewer->ok() || fail(run, "cannot start " + run.program.path + ": " + run.viewer->failure);
}

// The server shows a new window black before the program has drawn anything, so a black window
// is a frame only once the program has swapped.
bool hasSwapped(const Run& run) { return framesCounted(run.counter) > 0; }

// Figure 1. The window is watched from its creation, so no frame goes by unseen.
bool awaitFirstFrame(Run& run, Figures& figures) {
    WindowWatch& watch = run.watch;
    const auto deadline = after(windowTimeoutSeconds);
    bool focused = false;
    std::uint64_t checkedAt = 0;
    while (Clock::now() < deadline) {
        handleEvents(watch, std::min(deadline, after(0.05)));
        if (!isRunning(*run.viewer)) {
            return fail(run,
                        "the program ended (" + describe(run.viewer->status) + ") before its first frame");
        }
        if (!watch.mapped) {
            continue;
        }
        if (!focused) {
            if (windowTitle(watch) != run.program.title) {
                return fail(run, "the window is titled \"" + windowTitle(watch) + "\", not \"" +
                                     run.program.title + "\"");
            }
            focusWindow(watch);
            focused = true;
            // Drawn before the watch could see it: rare, and then timed from now.
            if (hasSwapped(run) && showsStart(run.program, readWindow(watch))) {
                figures.startupMs = milliseconds(Clock::now() - run.startedAt);
                return true;
            }
        }
        if (watch.framesSeen > checkedAt) {
            checkedAt = watch.framesSeen;
            const auto shownAt = watch.lastFrameAt;
            if (hasSwapped(run) && showsStart(run.program, readWindow(watch))) {
                figures.startupMs = milliseconds(shownAt - run.startedAt);
                return true;
            }
        }
    }
    return fail(run, watch.window == 0 ? "no window appeared"
                     : !watch.mapped   ? "the window was never mapped"
                                       : "the start picture never appeared");
}

// Figure 4: whatever the program does, unasked, after its first frame.
bool measureIdle(Run& run, Figures& figures) {
    const std::int64_t before = cpuTimeNs(run.pid());
    const auto until = after(run.settings.idleSeconds);
    while (Clock::now() < until) {
        handleEvents(run.watch, until);
    }
    const std::int64_t afterIdle = cpuTimeNs(run.pid());
    if (before < 0 || afterIdle < 0) {
        return fail(run, "the program ended while idle");
    }
    figures.idleCpuMs = (afterIdle - before) / 1e6;
    return true;
}

bool waitForFrameAfter(Run& run, std::uint64_t seen, Clock::time_point deadline) {
    while (run.watch.framesSeen <= seen) {
        if (Clock::now() >= deadline) {
            return false;
        }
        handleEvents(run.watch, deadline);
    }
    return true;
}

// Presses the key `count` times, each time waiting for the frame it causes.
bool pressPaced(Run& run, char key, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint64_t seen = run.watch.framesSeen;
        queueKey(run.watch, key);
        flushWatch(run.watch);
        if (!waitForFrameAfter(run, seen, after(frameTimeoutSeconds))) {
            return fail(run, std::string("no frame after the key \"") + key + "\"");
        }
    }
    return true;
}

// Figure 2: each press turns the picture a step, and the time runs until the changed picture is up.
bool measureKeyToFrame(Run& run, Figures& figures) {
    std::vector<double> latencies;
    Picture shown = readWindow(run.watch);
    for (int i = 0; i < run.settings.presses; ++i) {
        const auto deadline = after(frameTimeoutSeconds);
        const auto pressedAt = Clock::now();
        queueKey(run.watch, 'z');
        flushWatch(run.watch);
        bool changed = false;
        while (!changed) {
            if (!waitForFrameAfter(run, run.watch.framesSeen, deadline)) {
                return fail(run, "the picture did not change after a key press");
            }
            const auto drawnAt = run.watch.lastFrameAt;
            Picture now = readWindow(run.watch);
            changed = !samePicture(now, shown);
            if (changed) {
                latencies.push_back(milliseconds(drawnAt - pressedAt));
                shown = std::move(now);
            }
        }
    }
    figures.keyToFrameMs = median(latencies);
    return true;
}

// The server may report a frame before the program has returned from the swap that put it there.
void waitForSwapsCounted(const Run& run, std::uint64_t count) {
    const auto deadline = after(frameTimeoutSeconds);
    while (framesCounted(run.counter) < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Figure 3: CPU time of the process over the burst, shared out over the frames it drew.
bool measureBurst(Run& run, Figures& figures) {
    const std::uint64_t framesBefore = framesCounted(run.counter);
    const std::uint64_t seenBefore = run.watch.framesSeen;
    const std::int64_t cpuBefore = cpuTimeNs(run.pid());
    if (!pressPaced(run, 'z', run.settings.burst)) {
        return false;
    }
    const std::uint64_t seen = run.watch.framesSeen - seenBefore;
    waitForSwapsCounted(run, framesBefore + seen);
    const std::int64_t cpuAfter = cpuTimeNs(run.pid());
    const std::uint64_t frames = framesCounted(run.counter) - framesBefore;
    if (frames == 0 || cpuBefore < 0 || cpuAfter < 0) {
        return fail(run, "no frames counted in the burst; is the frame counter preloaded?");
    }
    // Every visibility time rests on one damage report per swap; a paced burst shows whether it holds.
    if (frames != seen) {
        return fail(run, std::to_string(frames) + " swaps but " + std::to_string(seen) +
                             " damage reports in the burst");
    }
    figures.cpuPerFrameUs = (cpuAfter - cpuBefore) / 1e3 / static_cast<double>(frames);
    return true;
}

// The picture the flood must end on, reached by few keys: "m" is 180 steps of "z".
bool captureFloodTarget(Run& run, Picture& target) {
    if (!pressPaced(run, 'o', 1) || !pressPaced(run, 'm', run.settings.flood / 180) ||
        !pressPaced(run, 'z', run.settings.flood % 180)) {
        return false;
    }
    target = readWindow(run.watch);
    return pressPaced(run, 'o', 1) || fail(run, "no frame after the reset");
}

// Figure 6: all keys queued at once; the flood is over when the drawing has stopped on the target.
bool measureFlood(Run& run, const Picture& target, Figures& figures) {
    WindowWatch& watch = run.watch;
    const std::uint64_t framesBefore = framesCounted(run.counter);
    const std::uint64_t seenBefore = watch.framesSeen;
    const auto sentAt = Clock::now();
    for (int i = 0; i < run.settings.flood; ++i) {
        queueKey(watch, 'z');
    }
    flushWatch(watch);
    const auto deadline = after(floodTimeoutSeconds);
    std::uint64_t checkedAt = seenBefore;
    while (Clock::now() < deadline) {
        handleEvents(watch, std::min(deadline, Clock::now() + floodQuiet / 4));
        const bool quiet = Clock::now() - watch.lastFrameAt >= floodQuiet;
        if (watch.framesSeen == checkedAt || !quiet) {
            continue;
        }
        checkedAt = watch.framesSeen;
        if (samePicture(readWindow(watch), target)) {
            waitForSwapsCounted(run, framesBefore + (watch.framesSeen - seenBefore));
            figures.floodMs = milliseconds(watch.lastFrameAt - sentAt);
            figures.floodFrames = static_cast<double>(framesCounted(run.counter) - framesBefore);
            return true;
        }
    }
    figures.floodLostKeys = true;
    figures.floodMs = milliseconds(watch.lastFrameAt - sentAt);
    figures.floodFrames = static_cast<double>(framesCounted(run.counter) - framesBefore);
    return true;
}

// Figure 5, read while the process still runs, then the close a window manager would ask for.
bool measurePeakAndClose(Run& run, Figures& figures) {
    const long peak = peakResidentKiB(run.pid());
    if (peak < 0) {
        return fail(run, "cannot read the peak resident memory");
    }
    figures.peakResidentKiB = static_cast<double>(peak);
    askWindowToClose(run.watch);
    const ExitStatus status = waitForExit(*run.viewer, exitTimeoutSeconds);
    if (!status.ended) {
        return fail(run, "the program did not end when its window was closed");
    }
    return (status.exited && status.code == 0) || fail(run, "the program ended with " + describe(status));
}
}  // namespace

SessionResult runSession(const Program& program, const SessionSettings& settings) {
    Run run(program, settings);
    SessionResult result;
    Picture floodTarget;
    result.ok = start(run) && awaitFirstFrame(run, result.figures) && measureIdle(run, result.figures) &&
                measureKeyToFrame(run, result.figures) && measureBurst(run, result.figures) &&
                captureFloodTarget(run, floodTarget) && measureFlood(run, floodTarget, result.figures) &&
                measurePeakAndClose(run, result.figures);
    result.error = run.error;
    return result;
}
