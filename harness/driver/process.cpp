// The end-to-end driver's child process: its environment and launch, its captured stdout and
// stderr (bounded: see capturedOutputBound), and its exit status from waitpid.
#include "harness/driver/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "harness/driver/connection.h"

namespace driver {
namespace {
// What the program has written to `fd`: the file's shared offset says how much.
std::string readAll(int fd) {
    std::string text;
    const off_t written = fd < 0 ? -1 : lseek(fd, 0, SEEK_CUR);
    if (written <= 0) {
        return text;
    }
    text.resize(static_cast<std::size_t>(written));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = pread(fd, &text[got], text.size() - got, static_cast<off_t>(got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

// The size of the output files: the bound, or less where a file-size limit (ulimit -f) allows no
// file that large, which a memory file must keep to as well.
off_t outputFileSize() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < capturedOutputBound) {
        return static_cast<off_t>(limit.rlim_cur);
    }
    return static_cast<off_t>(capturedOutputBound);
}

// A memory file of outputFileSize() bytes, sealed at that size: the child's writes go in from the
// start, and a write past the end fails (EPERM) instead of growing the file.
int boundedOutputFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && (ftruncate(fd, outputFileSize()) != 0 ||
                    fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

void noteExit(Viewer& viewer, int wstatus) {
    viewer.status.ended = true;
    viewer.status.exited = WIFEXITED(wstatus);
    viewer.status.code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    viewer.status.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
}

// The child's environment: ours, less the names to unset and DISPLAY, then DISPLAY (unless the
// server goes on the command line) and the names to set.
std::vector<std::string> childEnvironment(const ViewerOptions& options, const std::string& display) {
    std::vector<std::pair<std::string, std::string>> set;
    if (!display.empty() && !options.displayOnCommandLine) {
        set.emplace_back("DISPLAY", display);
    }
    set.insert(set.end(), options.setEnvironment.begin(), options.setEnvironment.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool unset = std::find(options.unsetEnvironment.begin(), options.unsetEnvironment.end(),
                                     name) != options.unsetEnvironment.end() ||
                           (options.displayOnCommandLine && name == "DISPLAY");
        const bool replaced =
            std::any_of(set.begin(), set.end(), [&](const auto& p) { return p.first == name; });
        if (!unset && !replaced) {
            environment.push_back(text);
        }
    }
    for (const auto& [name, value] : set) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) {
        p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
}
}  // namespace

std::string makeOutputFiles(Viewer& viewer) {
    viewer.stdoutFd = boundedOutputFile("quorvane-stdout");
    viewer.stderrFd = boundedOutputFile("quorvane-stderr");
    if (viewer.stdoutFd < 0 || viewer.stderrFd < 0) {
        return "cannot make files for the program's output";
    }
    return {};
}

bool startProcess(Viewer& viewer, const std::string& display) {
    const ViewerOptions& options = viewer.options;
    std::vector<std::string> arguments = options.launchPrefix;
    arguments.push_back(options.program);
    if (options.displayOnCommandLine) {
        arguments.insert(arguments.end(), {"-display", display});
    }
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = childEnvironment(options, display);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const pid_t parent = getpid();
    viewer.startedAt = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);  // the parent died before the line above
        }
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(viewer.stdoutFd, STDOUT_FILENO);
        dup2(viewer.stderrFd, STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        const std::string message =
            std::string("e2e driver: cannot run ") + argv[0] + ": " + std::strerror(errno) + "\n";
        ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
        (void)ignored;
        _exit(127);
    }
    viewer.pid = pid;
    return pid > 0;
}

void endProcess(Viewer& viewer) {
    if (viewer.pid > 0 && isRunning(viewer)) {
        kill(viewer.pid, SIGKILL);
        int wstatus = 0;
        if (waitpid(viewer.pid, &wstatus, 0) == viewer.pid) {
            noteExit(viewer, wstatus);
        }
    }
    for (int* fd : {&viewer.stdoutFd, &viewer.stderrFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}
}  // namespace driver

std::string describe(const ExitStatus& status) {
    if (!status.ended) {
        return "still running";
    }
    if (status.exited) {
        return "exit status " + std::to_string(status.code);
    }
    return "killed by signal " + std::to_string(status.signal) + " (" + strsignal(status.signal) + ")";
}

bool isRunning(Viewer& viewer) {
    if (viewer.pid <= 0 || viewer.status.ended) {
        return false;
    }
    int wstatus = 0;
    if (waitpid(viewer.pid, &wstatus, WNOHANG) == viewer.pid) {
        driver::noteExit(viewer, wstatus);
        return false;
    }
    return true;
}

bool endedUnexpectedly(Viewer& viewer) { return viewer.pid > 0 && !isRunning(viewer) && !viewer.endExpected; }

// Waits on the process's end itself (a pidfd becomes readable when it ends), so that the wait ends
// the moment it does; on a kernel without pidfds, by looking every 5 ms.
ExitStatus waitForExit(Viewer& viewer, double timeoutSeconds) {
    const double seconds = timeoutSeconds < 0 ? viewer.options.timeoutSeconds : timeoutSeconds;
    const auto deadline = driver::deadlineAfter(seconds);
    const int process = viewer.pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, viewer.pid, 0)) : -1;
    while (isRunning(viewer) && driver::Clock::now() < deadline) {
        if (process >= 0) {
            pollfd ended{process, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(driver::secondsUntil(deadline) * 1000) + 1);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (process >= 0) {
        close(process);
    }
    return viewer.status;
}

std::string capturedStdout(const Viewer& viewer) { return driver::readAll(viewer.stdoutFd); }
std::string capturedStderr(const Viewer& viewer) { return driver::readAll(viewer.stderrFd); }
