#pragma once

#include <cstdint>
#include <vector>

namespace lab {

struct Interval {
    double low = 0;
    double high = 0;
};

// The arithmetic mean; 0 for no values.
double mean_of(const std::vector<std::int64_t>& values);

// The p-quantile (p from 0 to 1) of sorted values, interpolated linearly between the two nearest
// ranks as spreadsheets and numpy do; 0 for no values.
double quantile_of_sorted(const std::vector<std::int64_t>& sorted, double p);

// The 95 % Wilson score interval of a share of `hits` in `trials`; it stays within 0 to 1 and is
// sound also for shares near 0 or 1 and small counts. 0 to 1 for no trials.
Interval wilson_interval(std::int64_t hits, std::int64_t trials);

} // namespace lab
