#include "lab/study_statistics.h"

#include <cmath>

namespace lab {

double mean_of(const std::vector<std::int64_t>& values) {
    if (values.empty()) {
        return 0;
    }
    std::int64_t sum = 0;
    for (std::int64_t value : values) {
        sum += value;
    }
    return static_cast<double>(sum) / static_cast<double>(values.size());
}

double quantile_of_sorted(const std::vector<std::int64_t>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = below + 1 < sorted.size() ? below + 1 : below;
    const double fraction = position - static_cast<double>(below);
    return static_cast<double>(sorted[below]) +
           fraction * static_cast<double>(sorted[above] - sorted[below]);
}

Interval wilson_interval(std::int64_t hits, std::int64_t trials) {
    if (trials <= 0) {
        return {0, 1};
    }
    constexpr double z = 1.959963984540054; // the two-sided 95 % point of the normal law
    const auto n = static_cast<double>(trials);
    const double share = static_cast<double>(hits) / n;
    const double z2 = z * z;
    const double centre = (share + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z * std::sqrt(share * (1 - share) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    return {std::fmax(0.0, centre - half), std::fmin(1.0, centre + half)};
}

} // namespace lab
