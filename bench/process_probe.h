// The measured program as a process: starting it with the benchmark's environment, and reading
// its CPU time, its peak resident memory, its frame count and its end from outside.
// Limits: Linux only (/proc, per-process CPU clocks); one counter file per run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

struct LaunchedProgram {
    pid_t pid = -1;
    Clock::time_point startedAt;  // just before the fork that execs it
};

// Starts the program with argv[0] only, its standard output discarded and its standard error
// appended to `errorLog`, with `environment` added to (or overriding) the runner's own.
LaunchedProgram launchProgram(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::string& errorLog);

// CPU time of all the process's threads so far, user and system, in nanoseconds; -1 once it is gone.
std::int64_t cpuTimeNs(pid_t pid);

// The process's peak resident set (VmHWM) in KiB; -1 if it cannot be read.
long peakResidentKiB(pid_t pid);

struct Ending {
    bool ended = false;
    bool exitedWithZero = false;
    std::string description;  // "exit status 0", "killed by signal 9", "still running"
};

// Waits up to `timeoutSeconds` for the process to end and reaps it.
Ending waitForEnd(pid_t pid, double timeoutSeconds);

// Kills and reaps a process that is still running; does nothing for pid -1.
void killProgram(pid_t pid);

// A shared 8-byte count that the preloaded frame counter increments on every buffer swap.
struct FrameCounter {
    std::string path;
    const std::uint64_t* value = nullptr;
};

FrameCounter createFrameCounter();
std::uint64_t framesCounted(const FrameCounter& counter);
void removeFrameCounter(FrameCounter& counter);
