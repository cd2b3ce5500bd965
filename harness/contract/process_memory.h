// A running process's memory as Linux reports it in /proc: what it holds resident of its own (its
// anonymous memory: the allocator's arenas, its stacks; not the pages of the libraries' files), its
// heap (the main allocator arena, "[heap]" in smaps) and its threads, which bound how many
// allocator arenas it can have.
#pragma once

#include <sys/types.h>

#include <string>

struct ProcessMemory {
    bool read = false;
    long residentKiB = 0;  // VmRSS
    long heapSizeKiB = 0;  // the [heap] mapping's size
    long heapResidentKiB = 0;
    int threads = 0;
};
ProcessMemory processMemory(pid_t pid);
std::string describe(const ProcessMemory& memory);
