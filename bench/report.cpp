// Medians, ratios and targets, laid out as a table and as tab-separated values.
#include "report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

#include "median.h"

namespace {
// Stands for "no value" throughout: number() prints it as "-", plain() as "nan", and every
// comparison with it is false.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Each value is tied to a wording in targetText() and a test in verdict(); a new one needs both,
// since verdict() treats whatever is left over as noneOffTarget.
enum class Target : std::uint8_t { none, withinBOf5Percent, underOneTick, noneOffTarget };

// One row of both outputs. `value` is a plain function pointer, so the lambdas that fill it must
// not capture anything.
struct Figure {
    const char* id;
    std::string title;
    const char* unit;
    double (*value)(const Figures&);
    bool summed;  // over the runs, instead of the median
    Target target;
    int decimals;
};

// Built per report because some titles quote the run's settings. The order here is the order of
// rows in the table and the file, and the quick-mode test looks figures up by these ids.
std::vector<Figure> figureRows(const RunDescription& d) {
    std::ostringstream idle;
    idle << "CPU while idle " << d.idleSeconds << " s after the first frame";
    return {
        {"startup_ms", "start-up: exec to first correct frame", "ms",
         [](const Figures& f) { return f.startupMs; }, false, Target::withinBOf5Percent, 1},
        {"key_to_frame_ms", "key press to changed frame (median of " + std::to_string(d.presses) + ")", "ms",
         [](const Figures& f) { return f.keyToFrameMs; }, false, Target::withinBOf5Percent, 2},
        {"cpu_per_frame_us", "CPU per frame (burst of " + std::to_string(d.burst) + " redraws)", "µs",
         [](const Figures& f) { return f.cpuPerFrameUs; }, false, Target::none, 0},
        {"idle_cpu_ms", idle.str(), "ms", [](const Figures& f) { return f.idleCpuMs; }, false,
         Target::underOneTick, 3},
        {"peak_rss_kib", "peak resident memory", "KiB", [](const Figures& f) { return f.peakResidentKiB; },
         false, Target::withinBOf5Percent, 0},
        {"flood_final_frame_ms", "flood of " + std::to_string(d.flood) + " keys: until final frame", "ms",
         [](const Figures& f) { return f.floodMs; }, false, Target::none, 0},
        {"flood_frames", "flood: frames drawn", "frames", [](const Figures& f) { return f.floodFrames; },
         false, Target::none, 0},
        {"flood_runs_off_target", "flood: runs that ended off the target picture", "runs",
         [](const Figures& f) { return f.floodEndedOffTarget ? 1.0 : 0.0; }, true, Target::noneOffTarget, 0},
    };
}

// Failed runs are skipped, not counted as zero: off-target values of 0, 1 and a failed run sum to
// 1.
double aggregate(const Figure& figure, const RunsByRound& runs) {
    std::vector<double> values;
    for (const std::optional<Figures>& f : runs) {
        if (f) {
            values.push_back(figure.value(*f));
        }
    }
    // With no runs at all even a summed figure goes through median(), which gives NaN; a sum of 0
    // would read as a target met.
    if (values.empty() || !figure.summed) {
        return median(values);
    }
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return sum;
}

// The median over the rounds in which both programs ran of the one's figure over the other's.
double ratio(const Figure& figure, const RunsByRound& numerator, const RunsByRound& denominator) {
    // Entries pair up by index, which works because runOnce() appends an entry for a failed run
    // too. Rounds of 12/10, 30/20 and 11/10 give 1.2, 1.5 and 1.1, so the result is 1.2. A round
    // whose denominator is 0, as idle CPU time may be, is left out.
    std::vector<double> ratios;
    for (std::size_t round = 0; round < numerator.size() && round < denominator.size(); ++round) {
        if (numerator[round] && denominator[round] && figure.value(*denominator[round]) > 0) {
            ratios.push_back(figure.value(*numerator[round]) / figure.value(*denominator[round]));
        }
    }
    // A count summed over the runs has no per-round ratio to report, so its column stays empty of
    // a number.
    return figure.summed ? notANumber : median(ratios);
}

std::size_t runsDone(const RunsByRound& runs) {
    std::size_t done = 0;
    for (const std::optional<Figures>& f : runs) {
        done += f ? 1u : 0u;
    }
    return done;
}

// Length of one scheduler tick in milliseconds: 100 ticks a second make it 10 ms.
double clockTickMs() { return 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)); }

std::string targetText(Target target) {
    switch (target) {
        case Target::withinBOf5Percent:
            return "<= 1.05 x B";
        case Target::underOneTick:
            return "0 within a tick";
        case Target::noneOffTarget:
            return "none off target";
        case Target::none:
            break;
    }
    return "";
}

// Empty when there is nothing to judge: no target, or no finished viewer run. `overB` matters only
// to the 5 percent target; if it is NaN because no round could be compared, the test is false and
// the verdict is "NOT met".
std::string verdict(Target target, double viewer, double overB) {
    if (target == Target::none || !std::isfinite(viewer)) {
        return "";
    }
    bool met = false;
    if (target == Target::withinBOf5Percent) {
        met = overB <= 1.05;
    } else if (target == Target::underOneTick) {
        met = viewer < clockTickMs();
    } else {
        // Exact comparison is sound here, as the value is a sum of 0.0 and 1.0 terms.
        met = viewer == 0;
    }
    return met ? "met" : "NOT met";
}

// For the table: a fixed number of decimals, so 12.345 with one decimal prints as "12.3".
std::string number(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "-";
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// For the file: up to ten significant digits without trailing zeros, so 12.5 stays "12.5" and a
// zero count is exactly "0", the text the quick-mode test compares with.
std::string plain(double value) {
    if (!std::isfinite(value)) {
        return "nan";
    }
    std::ostringstream text;
    text << std::setprecision(10) << value;
    return text.str();
}

// Failed rounds stay in the list as "nan", so the nth entry belongs to round n, as in
// "12.5,nan,13". Commas keep the list within one tab-separated column.
std::string allRuns(const Figure& figure, const RunsByRound& runs) {
    std::string list;
    for (const std::optional<Figures>& f : runs) {
        list += (list.empty() ? "" : ",") + (f ? plain(figure.value(*f)) : "nan");
    }
    return list;
}
}  // namespace

void printTable(std::ostream& out, const Measurements& m, const RunDescription& d) {
    for (const auto& [what, value] : d.machine) {
        out << what << ": " << value << "\n";
    }
    out << "runs per program: " << runsDone(m.viewer) << " (quorvane), " << runsDone(m.clearOnly) << " (A), "
        << runsDone(m.axesOnly)
        << " (B); figures: medians over the runs; ratios: medians of each round's ratio\n\n";
    out << "| figure | unit | quorvane | A | B | quorvane ÷ B | quorvane ÷ A | target |\n"
        << "|---|---|--:|--:|--:|--:|--:|---|\n";
    for (const Figure& figure : figureRows(d)) {
        const double q = aggregate(figure, m.viewer), a = aggregate(figure, m.clearOnly),
                     b = aggregate(figure, m.axesOnly);
        const double overB = ratio(figure, m.viewer, m.axesOnly),
                     overA = ratio(figure, m.viewer, m.clearOnly);
        // The verdict is taken from the unrounded ratio, while the table shows three decimals:
        // 1.0504 prints as 1.050 and is still "NOT met".
        std::string target = targetText(figure.target);
        const std::string met = verdict(figure.target, q, overB);
        if (!met.empty()) {
            target += ": " + met;
        }
        out << "| " << figure.title << " | " << figure.unit << " | " << number(q, figure.decimals) << " | "
            << number(a, figure.decimals) << " | " << number(b, figure.decimals) << " | " << number(overB, 3)
            << " | " << number(overA, 3) << " | " << target << " |\n";
    }
}

bool writeTsv(const std::string& path, const Measurements& m, const RunDescription& d) {
    std::ofstream out(path);
    for (const auto& [what, value] : d.machine) {
        out << "# " << what << "\t" << value << "\n";
    }
    // Must be the first line without a leading "#", since readers such as the quick-mode test take
    // it for the header, and its names must keep the order in which the loop below writes the
    // columns.
    out << "figure\tunit\tquorvane\tbaseline_a\tbaseline_b\tquorvane_over_b\tquorvane_over_a\t"
           "quorvane_runs\tbaseline_a_runs\tbaseline_b_runs\n";
    for (const Figure& figure : figureRows(d)) {
        const double q = aggregate(figure, m.viewer), a = aggregate(figure, m.clearOnly),
                     b = aggregate(figure, m.axesOnly);
        out << figure.id << "\t" << figure.unit << "\t" << plain(q) << "\t" << plain(a) << "\t" << plain(b)
            << "\t" << plain(ratio(figure, m.viewer, m.axesOnly)) << "\t"
            << plain(ratio(figure, m.viewer, m.clearOnly)) << "\t" << allRuns(figure, m.viewer) << "\t"
            << allRuns(figure, m.clearOnly) << "\t" << allRuns(figure, m.axesOnly) << "\n";
    }
    // A failed open leaves the stream in a failed state in which later writes do nothing, so this
    // one check at the end also covers the opening.
    return static_cast<bool>(out);
}
