// The measured program seen from outside as a process: its CPU time, its peak resident memory and
// the count of frames it has swapped. (Starting it and collecting its end is the driver's.)
// Limits: Linux only (/proc, per-process CPU clocks, memory files); one counter per run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// CPU time of all the process's threads so far, user and system, in nanoseconds; -1 once it is gone.
std::int64_t cpuTimeNs(pid_t pid);

// The process's peak resident set (VmHWM) in KiB; -1 if it cannot be read.
long peakResidentKiB(pid_t pid);

// A shared 8-byte count that the preloaded frame counter increments on every buffer swap: a memory
// file that the program opens by `path`.
struct FrameCounter {
    int fd = -1;
    std::string path;
    const std::uint64_t* value = nullptr;
};

FrameCounter createFrameCounter();
std::uint64_t framesCounted(const FrameCounter& counter);
void removeFrameCounter(FrameCounter& counter);
