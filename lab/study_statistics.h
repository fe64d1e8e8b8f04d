#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace lab {

struct Interval {
    double low = 0;
    double high = 0;
};

// How often each value came: value to count. Its memory grows with the distinct values only.
using Histogram = std::map<std::int64_t, std::int64_t>;

// The arithmetic mean; 0 for no values.
double mean_of(const std::vector<std::int64_t>& values);
double mean_of(const Histogram& counts);

// The p-quantile (p from 0 to 1) of sorted values, interpolated linearly between the two nearest
// ranks as spreadsheets and numpy do; 0 for no values.
double quantile_of_sorted(const std::vector<std::int64_t>& sorted, double p);
// The same over the values a histogram counts.
double quantile_of(const Histogram& counts, double p);

// The 95 % Wilson score interval of a share of `hits` in `trials`; it stays within 0 to 1 and is
// sound also for shares near 0 or 1 and small counts. 0 to 1 for no trials.
Interval wilson_interval(std::int64_t hits, std::int64_t trials);

// The 95 % score interval of a rate of `events` per unit of `exposure`, events counted as a
// Poisson process; it stays above 0 and does not collapse for 0 events. 0 to 0 for no exposure.
Interval poisson_rate_interval(std::int64_t events, std::int64_t exposure);

// The 95 % interval of a mean from the count, sum and sum of squares of whole-number values, by
// the normal approximation (sound for the large counts a study makes). 0 to 0 for no values.
Interval mean_interval(std::int64_t count, std::int64_t sum, std::int64_t sum_of_squares);

} // namespace lab
