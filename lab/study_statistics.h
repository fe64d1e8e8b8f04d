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

// Sums of squares of a run's counts outgrow 64 bits in long studies: a run of 10^9 frames has up
// to 3 * 10^10 organism-frames, whose square is 9 * 10^20.
__extension__ typedef __int128 WideSum;

// Per-run sums behind a ratio of totals, sum(a) / sum(b) over runs: the sums of a*a, a*b and
// b*b of each run's own a and b. Whole numbers, so that the sums of parts add up exactly.
struct RatioSums {
    WideSum aa = 0;
    WideSum ab = 0;
    WideSum bb = 0;

    void add_run(std::int64_t a, std::int64_t b) {
        aa += WideSum{a} * a;
        ab += WideSum{a} * b;
        bb += WideSum{b} * b;
    }
    void add(const RatioSums& other) {
        aa += other.aa;
        ab += other.ab;
        bb += other.bb;
    }
    bool operator==(const RatioSums&) const = default;
};

// The 95 % interval of the ratio sum(a) / sum(b) of `runs` independent runs, from the spread of
// the runs' own a and b (the linearised variance of a ratio estimator): organisms of one run
// share its table and its history, so runs are the independent units, not lives or events.
// Unbounded for fewer than two runs or no b.
Interval ratio_interval(std::int64_t runs, std::int64_t a, std::int64_t b, const RatioSums& sums);

} // namespace lab
