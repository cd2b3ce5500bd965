// A test binary that ends its own process in the middle of its tests, as $QUORVANE_EXIT_GUARD_PROBE
// says (exit, quick_exit, _exit, _Exit, or exit-between-tests), or fails a test and then ends with
// exit(0) from a static destructor (fail-then-exit-at-exit), for the exit guard's own test; run
// without the variable it passes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
std::string howToEnd() {
    const char* how = std::getenv("QUORVANE_EXIT_GUARD_PROBE");
    return how != nullptr ? how : "";
}

// Ends the process with status 0 while the static objects are destroyed, after main.
struct ExitAtDestruction {
    ~ExitAtDestruction() {
        if (howToEnd() == "fail-then-exit-at-exit") {
            std::exit(0);
        }
    }
} exitAtDestruction;

TEST(Probe, RunsFirst) {
    if (howToEnd() == "fail-then-exit-at-exit") {
        ADD_FAILURE() << "the failure the exit must keep";
    }
}

TEST(Probe, EndsTheProcessAsTold) {
    const std::string how = howToEnd();
    if (how == "exit") {
        std::exit(0);
    }
    if (how == "quick_exit") {
        std::quick_exit(0);
    }
    if (how == "_exit") {
        _exit(0);
    }
    if (how == "_Exit") {
        std::_Exit(0);
    }
}

class ProbeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (howToEnd() == "exit-between-tests") {
            std::exit(0);
        }
    }
};

TEST_F(ProbeSuite, RunsLast) {}
}  // namespace
