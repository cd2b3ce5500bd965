// One run of one program through every figure, on an X server of its own: start-up, idle CPU,
// key-to-frame latency, a burst of redraws, a flood of queued keys, peak memory, and its close.
// Limits: the program must take the keys "z" (a fine turn), "m" (a coarse turn about the same axis)
// and "o" (back to the start picture) as the viewer and the two baselines do, and must draw nothing
// unasked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct Program {
    std::string label;  // as the table names it
    std::string path;
    std::string title;  // of its window
    bool drawsAxes;     // its start picture is the axes; otherwise a black window
};

struct SessionSettings {
    std::string frameCounterLibrary;  // preloaded into the program
    int presses = 100;                // key presses timed one by one
    int burst = 1000;                 // redraws whose CPU time is shared out
    double idleSeconds = 10;
    int flood = 10000;  // keys queued at once
};

struct Figures {
    double startupMs = 0;      // exec to the first correct frame visible
    double keyToFrameMs = 0;   // median over the presses
    double cpuPerFrameUs = 0;  // over the burst
    double idleCpuMs = 0;      // over the idle period after the first frame
    double peakResidentKiB = 0;
    double floodMs = 0;      // from the first queued key to the final frame visible
    double floodFrames = 0;  // frames drawn for the flood
    bool floodEndedOffTarget = false;
};

// The steps of a run whose waits can be bounded by what other programs took for them: from the
// start of the X server to the first frame, the timed presses, the burst, the presses that make the
// flood's target, the flood and the close. The idle period is a setting, not a step.
enum Step : std::uint8_t { firstFrame, timedPresses, burst, floodTarget, flood, closing, stepCount };
const char* describe(Step step);
using StepSeconds = std::array<double, stepCount>;

struct SessionResult {
    bool ok = false;
    std::string error;  // why the run did not finish, when it did not
    Figures figures;
    StepSeconds steps{};  // what each step took
};

// `bounds`, when given, is what the baselines took for each step: the run fails as soon as a step
// takes far longer than that (see session.cpp). Without it each wait has its own generous timeout.
SessionResult runSession(const Program& program, const SessionSettings& settings,
                         const StepSeconds* bounds = nullptr);
