// Runs Xvfb with -displayfd: the server picks a free display number and writes it to a pipe
// once it is ready for clients.
#include "harness/display/virtual_display.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

VirtualDisplay startVirtualDisplay(int screenWidth, int screenHeight, int dpi) {
    int ready[2];
    if (pipe(ready) != 0) {
        return {};
    }
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    const std::string density = std::to_string(dpi);
    std::vector<const char*> arguments = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str()};
    if (dpi > 0) {
        arguments.insert(arguments.end(), {"-dpi", density.c_str()});
    }
    arguments.insert(arguments.end(), {"-nolisten", "tcp", "-noreset", nullptr});
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execvp(arguments[0], const_cast<char* const*>(arguments.data()));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(ready[0]);
    VirtualDisplay display{pid, ":" + number};
    if (pid < 0 || number.empty()) {
        stopVirtualDisplay(display);
        return {};
    }
    return display;
}

void stopVirtualDisplay(VirtualDisplay& display) {
    if (display.pid > 0) {
        kill(display.pid, SIGTERM);
        // Xvfb can miss a SIGTERM that comes while it is busy: it gets another every 100 ms, and
        // SIGKILL after 5 s.
        for (int waited = 0; waitpid(display.pid, nullptr, WNOHANG) == 0; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (waited % 100 == 95) {
                kill(display.pid, waited < 5000 ? SIGTERM : SIGKILL);
            }
        }
    }
    display = {};
}
