// The CPU clock of another process, VmHWM, and the frame count.
#include "process_probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <string>

std::int64_t cpuTimeNs(pid_t pid) {
    clockid_t clock = 0;
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) {
        return -1;
    }
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

long peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word) {
        if (word == "VmHWM:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
    }
    return -1;
}

// A memory file, named for the program by its entry under /proc: nothing is left behind on disk,
// even when the benchmark is killed.
FrameCounter createFrameCounter() {
    FrameCounter counter;
    const int fd = memfd_create("quorvane-frames", MFD_CLOEXEC);
    if (fd < 0) {
        return counter;
    }
    void* shared = MAP_FAILED;
    if (ftruncate(fd, sizeof(std::uint64_t)) == 0) {
        shared = mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    }
    if (shared == MAP_FAILED) {
        close(fd);
        return counter;
    }
    counter.fd = fd;
    counter.path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    counter.value = static_cast<const std::uint64_t*>(shared);
    return counter;
}

std::uint64_t framesCounted(const FrameCounter& counter) {
    return counter.value != nullptr ? __atomic_load_n(counter.value, __ATOMIC_ACQUIRE) : 0;
}

void removeFrameCounter(FrameCounter& counter) {
    if (counter.value != nullptr) {
        munmap(const_cast<std::uint64_t*>(counter.value), sizeof(std::uint64_t));
    }
    if (counter.fd >= 0) {
        close(counter.fd);
    }
    counter = {};
}
