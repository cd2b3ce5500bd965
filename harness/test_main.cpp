// main() for every test binary: GoogleTest's, with a guard that fails the binary, naming the
// running test, when its process ends before RUN_ALL_TESTS has returned, and that keeps a failure
// once it has returned. CTest judges a binary by its status alone, so an exit(0) from the code
// under test would otherwise pass the tests not run, or the tests that failed.
// How: exit() and quick_exit() reach the guard through atexit and at_quick_exit handlers;
// _exit() and _Exit() have no handlers, so the test binaries are linked with --wrap for both and
// their calls reach the guard first. The guard writes its message to stderr and ends the process
// with status 1 through the real _exit. A listener keeps the running test's name for the message.
// When a test has failed, main ends the process with status 1 at once, through the real _exit,
// so no static destructor or exit handler runs after RUN_ALL_TESTS and none can end it with 0.
// Limits: an _exit or _Exit called from inside a shared library (not from code linked into the
// binary) bypasses the wrap; so do an exec of another program, which replaces the process and
// leaves its status to that program, and a raw exit or exit_group system call (syscall(2)).
// Forked children and GoogleTest's death-test children are not guarded. A failed binary skips
// what runs at exit, such as LeakSanitizer's report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The linker's --wrap option gives these their reserved names.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" [[noreturn]] void __real__exit(int status);
extern "C" [[noreturn]] void __real__Exit(int status);
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace {
// Set only in the process that runs the tests, once they are under way.
pid_t guardedProcess = 0;
bool testsFinished = false;

// What was running, kept in fixed storage so that the guard needs nothing but write() at exit.
char runningTest[512] = "";
char lastEndedTest[512] = "";

void copyName(char (&to)[512], const ::testing::TestInfo& test) {
    std::snprintf(to, sizeof to, "%s.%s", test.test_suite_name(), test.name());
}

class RunningTestListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override { copyName(runningTest, test); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        copyName(lastEndedTest, test);
        runningTest[0] = '\0';
    }
};

bool guarding() { return guardedProcess != 0 && !testsFinished && getpid() == guardedProcess; }

// Reports the early end and ends the process with status 1.
[[noreturn]] void failEarlyEnd(const char* how) {
    char message[1400];
    if (runningTest[0] != '\0') {
        std::snprintf(message, sizeof message,
                      "\n[  FAILED  ] %s: the process was ended by %s during this test, before the "
                      "binary's tests had all run\n",
                      runningTest, how);
    } else {
        std::snprintf(message, sizeof message,
                      "\n[  FAILED  ] the process was ended by %s between tests (%s%s), before the "
                      "binary's tests had all run\n",
                      how, lastEndedTest[0] != '\0' ? "after " : "before the first test", lastEndedTest);
    }
    const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    __real__exit(1);
}

void guardExit() {
    if (guarding()) {
        failEarlyEnd("exit()");
    }
}

void guardQuickExit() {
    if (guarding()) {
        failEarlyEnd("quick_exit()");
    }
}

[[noreturn]] void guardImmediateExit(const char* name, int status) {
    char how[64];
    std::snprintf(how, sizeof how, "%s(%d)", name, status);
    failEarlyEnd(how);
}

bool isDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) {
            return true;
        }
    }
    return false;
}
}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" [[noreturn]] void __wrap__exit(int status) {
    if (guarding()) {
        guardImmediateExit("_exit", status);
    }
    __real__exit(status);
}

extern "C" [[noreturn]] void __wrap__Exit(int status) {
    if (guarding()) {
        guardImmediateExit("_Exit", status);
    }
    __real__Exit(status);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

int main(int argc, char** argv) {
    const bool deathTestChild = isDeathTestChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!deathTestChild) {
        guardedProcess = getpid();
        std::atexit(guardExit);
        std::at_quick_exit(guardQuickExit);
        ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestListener);
    }
    const int status = RUN_ALL_TESTS();
    testsFinished = true;
    if (status != 0 && !deathTestChild) {
        std::fflush(nullptr);
        __real__exit(1);
    }
    return status;
}
