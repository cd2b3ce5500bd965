// The benchmark: runs baseline A, baseline B and quorvane in turn (A B Q A B Q ...), each on an
// X server of its own, prints the table and writes the tab-separated file.
// Usage: quorvane_bench [--quick] [--rounds N] [--presses N] [--burst N] [--idle-seconds S]
//                       [--flood N] [--tsv PATH] [--quorvane PATH] [--baseline-a PATH]
//                       [--baseline-b PATH] [--frame-counter PATH]
// --quick is one round with a few presses, a short burst and a short idle period (the flood stays
// whole), for checking that every figure is still produced. Exits 1 when a run failed.
// Limits: the figures are as noisy as the machine; no figure is judged beyond the table's targets.
#include <cstdlib>
#include <iostream>
#include <string>

#include "harness/build_paths.h"
#include "harness/viewer_model.h"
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

// One run, reported as it ends and kept in its round's place; false if it failed.
bool runOnce(const Program& program, const SessionSettings& settings, int round, RunsByRound& runs) {
    std::cerr << "round " << round << ": " << program.label << "... " << std::flush;
    const SessionResult result = runSession(program, settings);
    runs.push_back(result.ok ? std::optional<Figures>(result.figures) : std::nullopt);
    if (!result.ok) {
        std::cerr << "FAILED: " << result.error << "\n";
        return false;
    }
    std::cerr << "start-up " << result.figures.startupMs << " ms, key " << result.figures.keyToFrameMs
              << " ms, flood " << result.figures.floodFrames << " frames"
              << (result.figures.floodEndedOffTarget ? ", THE FLOOD ENDED OFF THE TARGET PICTURE" : "")
              << "\n";
    return true;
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
        allRan &= runOnce(options.clearOnly, options.settings, round, measurements.clearOnly);
        allRan &= runOnce(options.axesOnly, options.settings, round, measurements.axesOnly);
        allRan &= runOnce(options.viewer, options.settings, round, measurements.viewer);
    }
    printTable(std::cout, measurements, description);
    if (!writeTsv(options.tsv, measurements, description)) {
        std::cerr << "cannot write " << options.tsv << "\n";
        return 1;
    }
    std::cout << "\nwritten to " << options.tsv << "\n";
    return allRan ? 0 : 1;
}
