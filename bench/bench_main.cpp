// The benchmark: runs baseline A, baseline B and quorvane in turn (A B Q A B Q ...), each on an
// X server of its own, prints the table and writes the tab-separated file.
// Usage: quorvane_bench [--quick] [--rounds N] [--presses N] [--burst N] [--idle-seconds S]
//                       [--flood N] [--tsv PATH] [--quorvane PATH] [--baseline-a PATH]
//                       [--baseline-b PATH] [--frame-counter PATH]
// --quick is one round with a few presses, a short burst and a short idle period (the flood stays
// whole), for checking that every figure is still produced. Exits 1 when a run failed; quorvane's
// run fails as soon as a step takes ten times what the slower baseline of its round took for it.
// Limits: the figures are as noisy as the machine; no figure is judged beyond the table's targets.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "harness/build_paths.h"
#include "harness/model/viewer_model.h"
#include "machine_info.h"
#include "report.h"
#include "session.h"

namespace {
struct Options {
    int rounds = 11;
    SessionSettings settings;
    std::string tsv = "quorvane-bench.tsv";
    Program viewer{"quorvane", build_paths::viewerProgram, model::windowTitle, true};
    Program clearOnly{"baseline A", build_paths::baselineClearProgram, "Baseline A", false};
    Program axesOnly{"baseline B", build_paths::baselineAxesProgram, "Quorvane Reference", true};
};

bool parseOptions(int argc, char** argv, Options& options) {
    options.settings.frameCounterLibrary = build_paths::frameCounterLibrary;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--quick") {
            options.rounds = 1;
            options.settings.presses = 4;
            options.settings.burst = 20;
            options.settings.idleSeconds = 1;
            continue;
        }
        if (i + 1 == argc) {
            std::cerr << "unknown option or missing value: " << option << "\n";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--rounds") {
            options.rounds = std::atoi(value.c_str());
        } else if (option == "--presses") {
            options.settings.presses = std::atoi(value.c_str());
        } else if (option == "--burst") {
            options.settings.burst = std::atoi(value.c_str());
        } else if (option == "--idle-seconds") {
            options.settings.idleSeconds = std::atof(value.c_str());
        } else if (option == "--flood") {
            options.settings.flood = std::atoi(value.c_str());
        } else if (option == "--tsv") {
            options.tsv = value;
        } else if (option == "--quorvane") {
            options.viewer.path = value;
        } else if (option == "--baseline-a") {
            options.clearOnly.path = value;
        } else if (option == "--baseline-b") {
            options.axesOnly.path = value;
        } else if (option == "--frame-counter") {
            options.settings.frameCounterLibrary = value;
        } else {
            std::cerr << "unknown option: " << option << "\n";
            return false;
        }
    }
    return options.rounds > 0 && options.settings.presses > 0 && options.settings.burst > 0 &&
           options.settings.flood > 0;
}

// One run, reported as it ends and kept in its round's place; false if it failed. `bounds`, if
// given, bound its steps; `took` gets what its steps took.
bool runOnce(const Program& program, const SessionSettings& settings, int round, RunsByRound& runs,
             const StepSeconds* bounds, StepSeconds& took) {
    std::cerr << "round " << round << ": " << program.label << "... " << std::flush;
    const SessionResult result = runSession(program, settings, bounds);
    runs.push_back(result.ok ? std::optional<Figures>(result.figures) : std::nullopt);
    took = result.steps;
    if (!result.ok) {
        std::cerr << "FAILED: " << result.error << "\n";
        return false;
    }
    std::cerr << "start-up " << result.figures.startupMs << " ms, key " << result.figures.keyToFrameMs
              << " ms, flood " << result.figures.floodFrames << " frames"
              << (result.figures.floodEndedOffTarget ? ", THE FLOOD ENDED OFF THE TARGET PICTURE" : "")
              << "; steps (s):";
    for (const double seconds : result.steps) {
        std::cerr << " " << seconds;
    }
    std::cerr << "\n";
    return true;
}

// Each step's time in whichever baseline took longer for it.
StepSeconds slower(const StepSeconds& a, const StepSeconds& b) {
    StepSeconds longer{};
    for (std::size_t i = 0; i < longer.size(); ++i) {
        longer[i] = std::max(a[i], b[i]);
    }
    return longer;
}
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        return 2;
    }
    RunDescription description{options.settings.presses, options.settings.burst, options.settings.flood,
                               options.settings.idleSeconds, describeMachine()};
    Measurements measurements;
    bool allRan = true;
    for (int round = 1; round <= options.rounds; ++round) {
        // The viewer's steps are bounded by the baselines' just before, when both ran through.
        StepSeconds clearOnly{}, axesOnly{}, viewer{};
        const bool clearOnlyRan =
            runOnce(options.clearOnly, options.settings, round, measurements.clearOnly, nullptr, clearOnly);
        const bool axesOnlyRan =
            runOnce(options.axesOnly, options.settings, round, measurements.axesOnly, nullptr, axesOnly);
        const bool baselinesRan = clearOnlyRan && axesOnlyRan;
        const StepSeconds bounds = slower(clearOnly, axesOnly);
        const bool viewerRan = runOnce(options.viewer, options.settings, round, measurements.viewer,
                                       baselinesRan ? &bounds : nullptr, viewer);
        allRan = allRan && baselinesRan && viewerRan;
    }
    printTable(std::cout, measurements, description);
    if (!writeTsv(options.tsv, measurements, description)) {
        std::cerr << "cannot write " << options.tsv << "\n";
        return 1;
    }
    std::cout << "\nwritten to " << options.tsv << "\n";
    return allRan ? 0 : 1;
}
