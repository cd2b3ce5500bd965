// The end-to-end driver's child process: starting it with its output captured, and ending it.
// Private to the driver: callers include driver.h.
#pragma once

#include <string>

#include "harness/driver/driver.h"

namespace driver {
// Makes the files the program's stdout and stderr go to; returns why it failed, or "".
std::string makeOutputFiles(Viewer& viewer);
// Forks and execs the launch prefix and program with its output captured, on the X server
// `display` when there is one (as DISPLAY, or GLUT's -display option); the child dies with the test
// process. Sets viewer.pid and startedAt.
bool startProcess(Viewer& viewer, const std::string& display);
// Kills the process if it still runs and reaps it, then closes the output files.
void endProcess(Viewer& viewer);
}  // namespace driver
