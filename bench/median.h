// The median of a list of values, the one statistic the benchmark reports.
// Limits: NaN for an empty list; the mean of the middle two for an even count.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
