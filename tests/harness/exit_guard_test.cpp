// The exit guard of the shared test main: a test binary whose process ends before its tests have
// all run must end with a non-zero status and say which test was running, however it ended; one
// whose test failed must end with a non-zero status whatever runs after its tests.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "harness/build_paths.h"

namespace {
struct ProbeRun {
    int status = -1;  // the exit status, or -1 when the probe did not exit normally
    std::string output;
};

ProbeRun runProbe(const std::string& how) {
    const std::string command =
        "QUORVANE_EXIT_GUARD_PROBE='" + how + "' '" + std::string(build_paths::exitGuardProbe) + "' 2>&1";
    ProbeRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        run.output.append(buffer, n);
    }
    const int wstatus = pclose(pipe);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}

struct EarlyEnd {
    const char* how;
    const char* message;  // what stderr must say
};

void PrintTo(const EarlyEnd& c, std::ostream* os) { *os << c.how; }

const EarlyEnd earlyEnds[] = {
    {"exit", "[  FAILED  ] Probe.EndsTheProcessAsTold: the process was ended by exit() during this test"},
    {"quick_exit",
     "[  FAILED  ] Probe.EndsTheProcessAsTold: the process was ended by quick_exit() during this test"},
    {"_exit", "[  FAILED  ] Probe.EndsTheProcessAsTold: the process was ended by _exit(0) during this test"},
    {"_Exit", "[  FAILED  ] Probe.EndsTheProcessAsTold: the process was ended by _Exit(0) during this test"},
    {"exit-between-tests",
     "[  FAILED  ] the process was ended by exit() between tests (after Probe.EndsTheProcessAsTold)"},
    {"fail-then-exit-at-exit", "[  FAILED  ] Probe.RunsFirst"},
};

class ExitGuard : public ::testing::TestWithParam<EarlyEnd> {};

TEST_P(ExitGuard, FailsTheBinaryAndNamesTheRunningTest) {
    const ProbeRun run = runProbe(GetParam().how);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[  PASSED  ] 3 tests."), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitGuard, ::testing::ValuesIn(earlyEnds), [](const auto& test) {
    std::string name = test.param.how;
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
});

TEST(ExitGuardUntriggered, LetsABinaryThatRunsAllItsTestsPass) {
    const ProbeRun run = runProbe("");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 3 tests."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FAILED"), std::string::npos) << run.output;
}
}  // namespace
