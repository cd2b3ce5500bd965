// Runs the benchmark in its quick mode and reads its tab-separated file back: every figure must
// have a value for quorvane and both baselines, and every flood must end on the model's picture. No time is
// judged here; the benchmark itself fails quorvane's run once its steps take ten times the baselines'. The
// benchmark dies with the test process, and its output and file are memory files: a killed run leaves nothing
// behind, in no temporary directory.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/build_paths.h"

namespace {
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream text(line);
    std::string part;
    while (std::getline(text, part, '\t')) {
        parts.push_back(part);
    }
    return parts;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

// A file that lives in memory only, and its name for another process of this user.
struct MemoryFile {
    int fd = memfd_create("quorvane-bench-test", MFD_CLOEXEC);
    std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { close(fd); }
};

// Runs the benchmark with its output going to `output`; its exit status, or -1.
int runBenchmark(const std::vector<std::string>& arguments, const MemoryFile& output) {
    std::vector<std::string> words = {build_paths::benchmarkRunner};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(output.fd, STDOUT_FILENO);
        dup2(output.fd, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    if (child < 0 || waitpid(child, &wstatus, 0) != child) {
        return -1;
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// The figure lines by figure name: each the columns named in the header.
std::map<std::string, std::map<std::string, std::string>> readFigures(const std::string& tsv) {
    std::map<std::string, std::map<std::string, std::string>> figures;
    std::istringstream file(tsv);
    std::string line;
    std::vector<std::string> header;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> columns = fields(line);
        if (header.empty()) {
            header = columns;
            continue;
        }
        for (std::size_t i = 0; i < columns.size() && i < header.size(); ++i) {
            figures[columns[0]][header[i]] = columns[i];
        }
    }
    return figures;
}

bool isMeasurement(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value) && value >= 0;
}

TEST(BenchmarkQuickMode, ProducesEveryFigureForAllThreeProgramsAndEndsEachFloodOnTheModelsPicture) {
    const MemoryFile tsv, log;
    ASSERT_GE(tsv.fd, 0);
    ASSERT_GE(log.fd, 0);
    const int status = runBenchmark({"--quick", "--tsv", tsv.path}, log);
    const std::string output = readAll(log.fd);
    EXPECT_EQ(status, 0) << output;

    const auto figures = readFigures(readAll(tsv.fd));
    for (const char* figure :
         {"startup_ms", "key_to_frame_ms", "cpu_per_frame_us", "idle_cpu_ms", "peak_rss_kib",
          "flood_final_frame_ms", "flood_frames", "flood_runs_off_target"}) {
        ASSERT_EQ(figures.count(figure), 1u) << figure << " is missing\n" << output;
        for (const char* program : {"quorvane", "baseline_a", "baseline_b"}) {
            EXPECT_TRUE(isMeasurement(figures.at(figure).at(program)))
                << figure << " of " << program << " reads \"" << figures.at(figure).at(program) << "\"\n"
                << output;
        }
    }
    for (const char* program : {"quorvane", "baseline_a", "baseline_b"}) {
        EXPECT_EQ(figures.at("flood_runs_off_target").at(program), "0")
            << "the picture after " << program << "'s flood is not the model's\n"
            << output;
        EXPECT_GT(std::atof(figures.at("flood_frames").at(program).c_str()), 0) << program << "\n" << output;
    }
}
}  // namespace
