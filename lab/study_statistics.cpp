/*
 * Boils whole-number counts down to means, quantiles and 95 % intervals. The list and histogram
 * forms of a figure follow the same definition, so they agree on the same values. Sums stay in
 * integers and turn into doubles only for the final division or interpolation. Input that leaves a
 * figure undefined gets a fixed answer instead of a division by zero: 0, the whole range from 0 to
 * 1, or infinite ends.
 */
#include "lab/study_statistics.h"

#include <cmath>
#include <limits>

namespace lab {

namespace {

constexpr double z95 = 1.959963984540054; // the two-sided 95 % point of the normal law

} // namespace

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

double mean_of(const Histogram& counts) {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (const auto& [value, times] : counts) {
        sum += value * times;
        count += times;
    }
    return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
}

double quantile_of_sorted(const std::vector<std::int64_t>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    // For 1, 2, 3, 10 and p = 0.9 the position is 2.7: rank 2 holds 3, rank 3 holds 10, and the
    // result is 3 + 0.7 * 7 = 7.9.
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At p = 1 the position is the last rank itself; staying there keeps the read inside the
    // vector.
    const std::size_t above = below + 1 < sorted.size() ? below + 1 : below;
    const double fraction = position - static_cast<double>(below);
    return static_cast<double>(sorted[below]) +
           fraction * static_cast<double>(sorted[above] - sorted[below]);
}

double quantile_of(const Histogram& counts, double p) {
    std::int64_t count = 0;
    for (const auto& entry : counts) {
        count += entry.second;
    }
    if (count == 0) {
        return 0;
    }
    const double position = p * static_cast<double>(count - 1);
    const auto below = static_cast<std::int64_t>(std::floor(position));
    const std::int64_t above = below + 1 < count ? below + 1 : below;
    // The value at a rank, counted from 0 in ascending order.
    const auto value_at = [&counts](std::int64_t rank) {
        std::int64_t passed = 0;
        for (const auto& [value, times] : counts) {
            passed += times;
            // With 5 counted twice and 9 once, ranks 0 and 1 give 5 and rank 2 gives 9.
            if (passed > rank) {
                return value;
            }
        }
        return counts.rbegin()->first;
    };
    const std::int64_t low = value_at(below);
    const double fraction = position - static_cast<double>(below);
    return static_cast<double>(low) + fraction * static_cast<double>(value_at(above) - low);
}

Interval wilson_interval(std::int64_t hits, std::int64_t trials) {
    if (trials <= 0) {
        return {0, 1};
    }
    const auto n = static_cast<double>(trials);
    const double share = static_cast<double>(hits) / n;
    const double z2 = z95 * z95;
    // For 0 hits in 10 trials centre and half are both about 0.139, so the interval runs from 0 to
    // about 0.278 instead of shrinking to a point at 0.
    const double centre = (share + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z95 * std::sqrt(share * (1 - share) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    return {std::fmax(0.0, centre - half), std::fmin(1.0, centre + half)};
}

Interval ratio_interval(std::int64_t runs, std::int64_t a, std::int64_t b, const RatioSums& sums) {
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    // One run would make n - 1 zero below, and b is a divisor twice.
    if (runs < 2 || b <= 0) {
        return {-unbounded, unbounded};
    }
    const auto n = static_cast<double>(runs);
    const double ratio = static_cast<double>(a) / static_cast<double>(b);
    // The sum over runs of (a - ratio * b) squared, from the three sums.
    const double residuals =
        std::fmax(0.0, static_cast<double>(sums.aa) - 2 * ratio * static_cast<double>(sums.ab) +
                           ratio * ratio * static_cast<double>(sums.bb));
    const double mean_b = static_cast<double>(b) / n;
    // Two runs with (a, b) of (1, 10) and (3, 10) give ratio 0.2, residuals 2 and mean_b 10, so
    // half is 1.96 * 1 / 10 = 0.196.
    const double half = z95 * std::sqrt(residuals / (n * (n - 1))) / mean_b;
    return {ratio - half, ratio + half};
}

} // namespace lab
