// The figures of all runs as one table for people and one tab-separated file for programs:
// each figure the median over the runs of each program, and the viewer's ratios to the baselines,
// each the median of the rounds' own ratios, since the runs of one round shared the machine's state.
// Limits: a run that failed contributes nothing (nor its round's ratio); a figure with no run at
// all reads "nan".
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "session.h"

// One entry per round and program; empty where that run failed.
using RunsByRound = std::vector<std::optional<Figures>>;

struct Measurements {
    RunsByRound viewer, clearOnly, axesOnly;  // quorvane, baseline A, baseline B
};

struct RunDescription {
    int presses, burst, flood;
    double idleSeconds;
    std::vector<std::pair<std::string, std::string>> machine;  // what it ran on, in order
};

void printTable(std::ostream& out, const Measurements& measurements, const RunDescription& description);

// One header line, then one line per figure; lines starting with "#" describe the run.
bool writeTsv(const std::string& path, const Measurements& measurements, const RunDescription& description);
