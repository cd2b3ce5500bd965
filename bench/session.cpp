// The steps of one run. The end-to-end driver starts the program on an X server of its own,
// watches its window from its creation on, times every frame, types, reads and closes the window.
// A frame counts as visible once the X server reports the window damaged by it. Every wait is
// bounded, and ends at once when the program has ended: by its own generous timeout, and for a run
// given the baselines' times for its steps, by a multiple of those. The times measured are
// reported, never judged here beyond that bound.
#include "session.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "harness/driver/driver.h"
#include "harness/judge/judge.h"
#include "harness/model/viewer_model.h"
#include "median.h"
#include "process_probe.h"

namespace {
using Clock = std::chrono::steady_clock;

constexpr double windowTimeoutSeconds = 30;
constexpr double frameTimeoutSeconds = 10;
constexpr double floodTimeoutSeconds = 60;
constexpr double exitTimeoutSeconds = 10;
// A flood has ended when no frame has come for this long and the last one is the expected picture.
constexpr auto floodQuiet = std::chrono::milliseconds(300);

// The measured program's steps so far may take at most this many times what the slower baseline of
// each took for them in the same round, a few seconds before; summed, so that a step of a few
// milliseconds (the burst, the close) is not judged on one wake-up's delay alone. The viewer does for each
// step what baseline B does (the same window, picture, key steps and frames, through the same driver), so on
// a quiet machine the ratio is near 1; half as much again allows for its own code. The rest covers the
// machine changing between the runs: with 15 cores and a load average of up to 100, a process's share can
// fall from a whole core to 15/100 of one, a ratio of 100/15. 1.5 × 100/15 = 10.
constexpr double slowestRatio = 10;

struct Run {
    const Program& program;
    const SessionSettings& settings;
    FrameCounter counter;
    std::unique_ptr<Viewer> viewer;  // the process and its X server, ended with the run
    std::string error;
    const StepSeconds* bounds = nullptr;  // the baselines' times for the steps, if given
    StepSeconds took{};
    Step step = firstFrame;
    double stepsBefore = 0;  // what the finished steps took
    double allowed = 0;      // for the steps up to this one, if bounded
    Clock::time_point stepStart;
    Clock::time_point stepDeadline = Clock::time_point::max();

    Run(const Program& p, const SessionSettings& s) : program(p), settings(s) {}
    ~Run() {
        viewer.reset();
        removeFrameCounter(counter);
    }
    pid_t pid() const { return viewer ? viewer->pid : -1; }
};

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double secondsUntil(Clock::time_point deadline) {
    return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count());
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void beginStep(Run& run, Step step) {
    run.step = step;
    run.stepStart = Clock::now();
    if (run.bounds != nullptr) {
        double baselines = 0;
        for (int i = 0; i <= step; ++i) {
            baselines += (*run.bounds)[static_cast<std::size_t>(i)];
        }
        run.allowed = slowestRatio * baselines;
        run.stepDeadline = after(std::max(0.0, run.allowed - run.stepsBefore));
    }
}

bool endStep(Run& run) {
    run.took[run.step] = seconds(Clock::now() - run.stepStart);
    run.stepsBefore += run.took[run.step];
    return true;
}

// The wait's own timeout, or the step's bound if that comes first.
Clock::time_point deadlineFor(const Run& run, double timeoutSeconds) {
    return std::min(after(timeoutSeconds), run.stepDeadline);
}

bool stepOverdue(const Run& run) { return Clock::now() >= run.stepDeadline; }

// How long the step had, for a failure's message.
std::string stepAllowance(const Run& run) {
    std::ostringstream text;
    text << seconds(Clock::now() - run.stepStart) << " s into " << describe(run.step) << ", after "
         << run.stepsBefore << " s in the steps before";
    if (run.bounds != nullptr) {
        text << ", when the steps so far may take " << run.allowed << " s, " << slowestRatio
             << " times the slower baseline's time for each";
    }
    return text.str();
}

bool fail(Run& run, const std::string& why) {
    run.error = why;
    const std::string errors = run.viewer ? capturedStderr(*run.viewer) : "";
    if (!errors.empty()) {
        run.error += "; the program's standard error:\n" + errors;
    }
    return false;
}

// The axes at their start in the window of the model's size, as the tests' picture judge holds them.
bool showsStart(const Program& program, const Picture& picture) {
    if (picture.pixels.empty()) {
        return false;
    }
    if (!program.drawsAxes) {
        return allBlack(picture);
    }
    return picture.width == model::windowWidth && picture.height == model::windowHeight &&
           judgePicture(picture, model::Values{}).ok();
}

bool start(Run& run) {
    run.counter = createFrameCounter();
    if (run.counter.value == nullptr) {
        return fail(run, "cannot create the frame counter");
    }
    ViewerOptions options;
    options.program = run.program.path;
    options.waitForWindow = false;
    options.watchFromCreation = true;
    options.timeoutSeconds = windowTimeoutSeconds;
    options.setEnvironment = {{"LD_PRELOAD", run.settings.frameCounterLibrary},
                              {"QUORVANE_BENCH_FRAME_COUNTER", run.counter.path},
                              {"LIBGL_ALWAYS_SOFTWARE", "1"},
                              {"GALLIUM_DRIVER", "llvmpipe"}};
    run.viewer = std::make_unique<Viewer>(options);
    return run.viewer->ok() || fail(run, "cannot start " + run.program.path + ": " + run.viewer->failure);
}

// The server shows a new window black before the program has drawn anything, so a black window
// is a frame only once the program has swapped.
bool hasSwapped(const Run& run) { return framesCounted(run.counter) > 0; }

// Figure 1. The window is watched from its creation, so no frame goes by unseen.
bool awaitFirstFrame(Run& run, Figures& figures) {
    Viewer& viewer = *run.viewer;
    const auto deadline = deadlineFor(run, windowTimeoutSeconds);
    std::size_t checked = 0;
    std::string lastSeen = "nothing";
    while (Clock::now() < deadline) {
        const bool newFrame = waitForFrames(viewer, checked + 1, std::min(0.05, secondsUntil(deadline)));
        if (!isRunning(viewer)) {
            return fail(run, "the program ended (" + describe(viewer.status) + ") before its first frame");
        }
        // Drawn before the watch could see it (rare): timed from now.
        const bool unseen = !newFrame && checked == 0 && hasSwapped(run);
        if (!newFrame && !unseen) {
            continue;
        }
        checked = frameTimes(viewer).size();
        if (windowTitle(viewer) != run.program.title) {
            return fail(run, "the window is titled \"" + windowTitle(viewer) + "\", not \"" +
                                 run.program.title + "\"");
        }
        const auto shownAt = newFrame ? frameTimes(viewer).back() : Clock::now();
        const Picture picture = readPicture(viewer);
        if (hasSwapped(run) && showsStart(run.program, picture)) {
            figures.startupMs = milliseconds(shownAt - viewer.startedAt);
            return true;
        }
        lastSeen = std::string(picture.pixels.empty() ? "an unreadable window"
                               : allBlack(picture)    ? "a black window"
                                                      : "another picture") +
                   " after " + std::to_string(framesCounted(run.counter)) + " swaps";
    }
    const std::string saw =
        std::to_string(frameTimes(viewer).size()) + " damage reports, the last showing " + lastSeen;
    return fail(run, (viewer.window == 0 ? "no window appeared"
                                         : "no frame showed the model's start picture (" + saw + ")") +
                         std::string(" ") + stepAllowance(run));
}

// Figure 4: whatever the program does, unasked, after its first frame; the driver looks away.
bool measureIdle(Run& run, Figures& figures) {
    const std::int64_t before = cpuTimeNs(run.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(run.settings.idleSeconds));
    const std::int64_t afterIdle = cpuTimeNs(run.pid());
    if (before < 0 || afterIdle < 0 || !isRunning(*run.viewer)) {
        return fail(run, "the program ended while idle");
    }
    figures.idleCpuMs = static_cast<double>(afterIdle - before) / 1e6;
    return true;
}

bool pressKey(Run& run, char key) { return pressKeys(*run.viewer, {static_cast<Keysym>(key)}); }

// Presses the key `count` times, each time waiting for the frame it causes.
bool pressPaced(Run& run, char key, int count) {
    Viewer& viewer = *run.viewer;
    for (int i = 0; i < count; ++i) {
        if (!pressKey(run, key) || !waitForFrames(viewer, lastAction(viewer).framesBefore + 1,
                                                  secondsUntil(deadlineFor(run, frameTimeoutSeconds)))) {
            return fail(run, std::string("no frame after the key \"") + key + "\" (press " +
                                 std::to_string(i + 1) + " of " + std::to_string(count) + "), " +
                                 stepAllowance(run) + ": " + viewer.waitFailure);
        }
    }
    return true;
}

// Figure 2: each press turns the picture a step, and the time runs until the changed picture is up.
bool measureKeyToFrame(Run& run, Figures& figures) {
    Viewer& viewer = *run.viewer;
    std::vector<double> latencies;
    Picture shown = readPicture(viewer);
    for (int i = 0; i < run.settings.presses; ++i) {
        if (!pressKey(run, 'z')) {
            return fail(run, "the key could not be pressed");
        }
        const auto deadline = deadlineFor(run, frameTimeoutSeconds);
        const ActionMark pressed = lastAction(viewer);
        std::size_t seen = pressed.framesBefore;
        for (bool changed = false; !changed;) {
            if (!waitForFrames(viewer, seen + 1, secondsUntil(deadline))) {
                return fail(run, "the picture did not change after key press " + std::to_string(i + 1) +
                                     ", " + stepAllowance(run) + ": " + viewer.waitFailure);
            }
            seen = frameTimes(viewer).size();
            const auto drawnAt = frameTimes(viewer).back();
            Picture now = readPicture(viewer);
            changed = !samePicture(now, shown);
            if (changed) {
                latencies.push_back(milliseconds(drawnAt - pressed.sentAt));
                shown = std::move(now);
            }
        }
    }
    figures.keyToFrameMs = median(latencies);
    return true;
}

// The server may report a frame before the program has returned from the swap that put it there.
void waitForSwapsCounted(const Run& run, std::uint64_t count) {
    const auto deadline = deadlineFor(run, frameTimeoutSeconds);
    while (framesCounted(run.counter) < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Figure 3: CPU time of the process over the burst, shared out over the frames it drew.
bool measureBurst(Run& run, Figures& figures) {
    const std::uint64_t framesBefore = framesCounted(run.counter);
    const std::size_t seenBefore = frameTimes(*run.viewer).size();
    const std::int64_t cpuBefore = cpuTimeNs(run.pid());
    if (!pressPaced(run, 'z', run.settings.burst)) {
        return false;
    }
    const std::size_t seen = frameTimes(*run.viewer).size() - seenBefore;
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
    figures.cpuPerFrameUs = static_cast<double>(cpuAfter - cpuBefore) / 1e3 / static_cast<double>(frames);
    return true;
}

// How many "z" steps one "m" is in the viewer model, where a run of "m" then "z" reaches exactly
// what `flood` presses of "z" do; 0 where it does not.
int fineStepsInACoarseOne(int flood) {
    const model::Key fine = model::character('z'), coarse = model::character('m');
    const double ratio = static_cast<double>(model::ruleFor(coarse)->step / model::ruleFor(fine)->step);
    const int steps = static_cast<int>(std::lround(ratio));
    if (steps < 1 || ratio != steps) {
        return 0;
    }
    std::vector<model::Key> few(static_cast<std::size_t>(flood / steps), coarse);
    few.insert(few.end(), static_cast<std::size_t>(flood % steps), fine);
    const std::vector<model::Key> many(static_cast<std::size_t>(flood), fine);
    return model::sameValues(model::applyAll({}, few), model::applyAll({}, many)) ? steps : 0;
}

// The picture the flood must end on, reached by few keys: as many "m" as the model's steps allow,
// then the rest in "z".
bool captureFloodTarget(Run& run, Picture& target) {
    const int steps = fineStepsInACoarseOne(run.settings.flood);
    const int coarse = steps > 0 ? run.settings.flood / steps : 0;
    const int fine = steps > 0 ? run.settings.flood % steps : run.settings.flood;
    if (!pressPaced(run, 'o', 1) || !pressPaced(run, 'm', coarse) || !pressPaced(run, 'z', fine)) {
        return false;
    }
    target = readPicture(*run.viewer);
    return pressPaced(run, 'o', 1) || fail(run, "no frame after the reset");
}

// Figure 6: all keys queued at once; the flood is over when the drawing has stopped on the target.
bool measureFlood(Run& run, const Picture& target, Figures& figures) {
    Viewer& viewer = *run.viewer;
    const std::uint64_t framesBefore = framesCounted(run.counter);
    if (!pressKeys(viewer, std::vector<Keysym>(static_cast<std::size_t>(run.settings.flood), 'z'))) {
        return fail(run, "the flood could not be typed");
    }
    const ActionMark sent = lastAction(viewer);
    const std::vector<Clock::time_point>& frames = frameTimes(viewer);
    const auto lastFrameAt = [&] { return frames.size() > sent.framesBefore ? frames.back() : sent.sentAt; };
    const auto deadline = deadlineFor(run, floodTimeoutSeconds);
    std::size_t checked = sent.framesBefore;
    while (Clock::now() < deadline) {
        waitForFrames(viewer, frames.size() + 1, std::chrono::duration<double>(floodQuiet / 4).count());
        if (!isRunning(viewer)) {
            return fail(run, "the program ended in the flood (" + describe(viewer.status) + ")");
        }
        const bool quiet = Clock::now() - lastFrameAt() >= floodQuiet;
        if (frames.size() == checked || !quiet) {
            continue;
        }
        checked = frames.size();
        if (samePicture(readPicture(viewer), target)) {
            waitForSwapsCounted(run, framesBefore + (frames.size() - sent.framesBefore));
            figures.floodMs = milliseconds(lastFrameAt() - sent.sentAt);
            figures.floodFrames = static_cast<double>(framesCounted(run.counter) - framesBefore);
            return true;
        }
    }
    if (stepOverdue(run)) {
        const std::size_t seen = frames.size() - sent.framesBefore;
        const std::string last =
            seen == 0
                ? ""
                : ", the last " + std::to_string(milliseconds(Clock::now() - lastFrameAt())) + " ms before";
        return fail(run, "the flood of " + std::to_string(run.settings.flood) +
                             " keys had not ended on the target picture " + stepAllowance(run) + ": " +
                             std::to_string(seen) + " frames seen since the keys were sent" + last);
    }
    figures.floodEndedOffTarget = true;
    figures.floodMs = milliseconds(lastFrameAt() - sent.sentAt);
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
    if (!closeWindow(*run.viewer)) {
        return fail(run, "the window could not be asked to close");
    }
    const ExitStatus status = waitForExit(*run.viewer, secondsUntil(deadlineFor(run, exitTimeoutSeconds)));
    if (!status.ended) {
        return fail(run, "the program did not end when its window was closed, " + stepAllowance(run));
    }
    return (status.exited && status.code == 0) || fail(run, "the program ended with " + describe(status));
}
}  // namespace

const char* describe(Step step) {
    switch (step) {
        case firstFrame:
            return "the start to the first frame";
        case timedPresses:
            return "the timed presses";
        case burst:
            return "the burst";
        case floodTarget:
            return "the presses to the flood's target";
        case flood:
            return "the flood";
        default:
            return "the close";
    }
}

SessionResult runSession(const Program& program, const SessionSettings& settings, const StepSeconds* bounds) {
    Run run(program, settings);
    run.bounds = bounds;
    SessionResult result;
    Picture target;
    Figures& figures = result.figures;
    const auto step = [&run](Step which, auto measure) {
        beginStep(run, which);
        return measure() && endStep(run);
    };
    result.ok = step(firstFrame, [&] { return start(run) && awaitFirstFrame(run, figures); }) &&
                measureIdle(run, figures) &&
                step(timedPresses, [&] { return measureKeyToFrame(run, figures); }) &&
                step(burst, [&] { return measureBurst(run, figures); }) &&
                step(floodTarget, [&] { return captureFloodTarget(run, target); }) &&
                step(flood, [&] { return measureFlood(run, target, figures); }) &&
                step(closing, [&] { return measurePeakAndClose(run, figures); });
    result.error = run.error;
    result.steps = run.took;
    return result;
}
