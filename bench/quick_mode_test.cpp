// Runs the benchmark in its quick mode and reads its tab-separated file back: every figure must
// have a value for quorvane and both baselines, and no flood may have lost a key. No time is judged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

std::string readAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The figure lines by figure name: each the columns named in the header.
std::map<std::string, std::map<std::string, std::string>> readFigures(const std::string& path) {
    std::map<std::string, std::map<std::string, std::string>> figures;
    std::ifstream file(path);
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

TEST(BenchmarkQuickMode, ProducesEveryFigureForAllThreeProgramsAndLosesNoFloodKey) {
    char directory[] = "/tmp/quorvane-bench-test-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string tsv = std::string(directory) + "/figures.tsv";
    const std::string log = std::string(directory) + "/output.txt";
    const std::string command =
        std::string("'") + BENCHMARK_RUNNER + "' --quick --tsv '" + tsv + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = readAll(log);
    EXPECT_EQ(status, 0) << output;

    const auto figures = readFigures(tsv);
    for (const char* figure :
         {"startup_ms", "key_to_frame_ms", "cpu_per_frame_us", "idle_cpu_ms", "peak_rss_kib",
          "flood_final_frame_ms", "flood_frames", "flood_runs_with_lost_keys"}) {
        ASSERT_EQ(figures.count(figure), 1u) << figure << " is missing\n" << output;
        for (const char* program : {"quorvane", "baseline_a", "baseline_b"}) {
            EXPECT_TRUE(isMeasurement(figures.at(figure).at(program)))
                << figure << " of " << program << " reads \"" << figures.at(figure).at(program) << "\"\n"
                << output;
        }
    }
    for (const char* program : {"quorvane", "baseline_a", "baseline_b"}) {
        EXPECT_EQ(figures.at("flood_runs_with_lost_keys").at(program), "0")
            << program << " lost a key in the flood\n"
            << output;
        EXPECT_GT(std::atof(figures.at("flood_frames").at(program).c_str()), 0) << program << "\n" << output;
    }
    std::remove(tsv.c_str());
    std::remove(log.c_str());
    rmdir(directory);
}
}  // namespace
