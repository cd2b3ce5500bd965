// Process start, CPU clock, VmHWM and the frame count file.
#include "process_probe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

LaunchedProgram launchProgram(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::string& errorLog) {
    LaunchedProgram launched;
    launched.startedAt = Clock::now();
    launched.pid = fork();
    if (launched.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        const int quiet = open("/dev/null", O_WRONLY);
        const int log = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(quiet, STDOUT_FILENO);
        dup2(log >= 0 ? log : quiet, STDERR_FILENO);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return launched;
}

std::int64_t cpuTimeNs(pid_t pid) {
    clockid_t clock;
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

namespace {
std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "stopped";
}
}  // namespace

Ending waitForEnd(pid_t pid, double timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        int status = 0;
        const pid_t reaped = waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            return {true, WIFEXITED(status) && WEXITSTATUS(status) == 0, describeStatus(status)};
        }
        if (reaped < 0) {
            return {true, false, "not a child of the runner"};
        }
        if (Clock::now() >= deadline) {
            return {false, false, "still running"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void killProgram(pid_t pid) {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

FrameCounter createFrameCounter() {
    FrameCounter counter;
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory != nullptr ? directory : "/tmp") + "/quorvane-frames-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return counter;
    }
    void* shared = MAP_FAILED;
    if (ftruncate(fd, sizeof(std::uint64_t)) == 0) {
        shared = mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    }
    close(fd);
    counter.path = path;
    if (shared != MAP_FAILED) {
        counter.value = static_cast<const std::uint64_t*>(shared);
    }
    return counter;
}

std::uint64_t framesCounted(const FrameCounter& counter) {
    return counter.value != nullptr ? __atomic_load_n(counter.value, __ATOMIC_ACQUIRE) : 0;
}

void removeFrameCounter(FrameCounter& counter) {
    if (counter.value != nullptr) {
        munmap(const_cast<std::uint64_t*>(counter.value), sizeof(std::uint64_t));
    }
    if (!counter.path.empty()) {
        unlink(counter.path.c_str());
    }
    counter = {};
}
