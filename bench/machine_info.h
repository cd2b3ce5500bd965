// What the benchmark ran on, for its report: CPU, cores, kernel, the GL renderer as a program on
// the benchmark's X server gets it, and the X server's version.
// Limits: reads /proc/cpuinfo, so the CPU is named only as precisely as the kernel names it.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> describeMachine();
