#include "lab/study_statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(StudyStatistics, WilsonIntervalMatchesPublishedValues) {
    struct Case {
        std::int64_t hits, trials;
        double low, high;
    };
    // The interval of a share that is 0 or 1 must not collapse to a point, as the plain normal
    // approximation's does.
    const Case cases[] = {
        {0, 10, 0.0, 0.2775}, {5, 10, 0.2366, 0.7634}, {10, 10, 0.7225, 1.0},
        {1, 1, 0.2065, 1.0},  {0, 0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const lab::Interval interval = lab::wilson_interval(c.hits, c.trials);
        EXPECT_NEAR(interval.low, c.low, 5e-5) << c.hits << " of " << c.trials;
        EXPECT_NEAR(interval.high, c.high, 5e-5) << c.hits << " of " << c.trials;
    }
}

TEST(StudyStatistics, QuantilesInterpolateBetweenRanks) {
    const std::vector<std::int64_t> four = {10, 20, 30, 40};
    EXPECT_DOUBLE_EQ(lab::quantile_of_sorted(four, 0.5), 25);
    EXPECT_DOUBLE_EQ(lab::quantile_of_sorted(four, 0.9), 37);
    EXPECT_DOUBLE_EQ(lab::quantile_of_sorted(four, 0.0), 10);
    EXPECT_DOUBLE_EQ(lab::quantile_of_sorted(four, 1.0), 40);
    EXPECT_DOUBLE_EQ(lab::quantile_of_sorted({7}, 0.9), 7);
    EXPECT_DOUBLE_EQ(lab::quantile_of_sorted({}, 0.5), 0);
    EXPECT_DOUBLE_EQ(lab::mean_of(four), 25);
}

TEST(StudyStatistics, HistogramQuantilesEqualThoseOfTheValuesTheyCount) {
    const std::vector<std::int64_t> sorted = {3, 3, 3, 8, 9, 9, 40};
    lab::Histogram counts;
    for (std::int64_t value : sorted) {
        ++counts[value];
    }
    for (double p : {0.0, 0.1, 0.5, 0.9, 0.99, 1.0}) {
        EXPECT_DOUBLE_EQ(lab::quantile_of(counts, p), lab::quantile_of_sorted(sorted, p)) << p;
    }
    EXPECT_DOUBLE_EQ(lab::mean_of(counts), lab::mean_of(sorted));
    EXPECT_DOUBLE_EQ(lab::quantile_of(lab::Histogram{}, 0.5), 0);
}

TEST(StudyStatistics, RateAndMeanIntervals) {
    // Score interval of a Poisson count: 0 events still give an upper bound (z squared over the
    // exposure), 100 events in 1,000 frames about 0.082 to 0.122.
    const lab::Interval none = lab::poisson_rate_interval(0, 1000);
    EXPECT_DOUBLE_EQ(none.low, 0);
    EXPECT_NEAR(none.high, 0.003841, 1e-6);
    const lab::Interval hundred = lab::poisson_rate_interval(100, 1000);
    EXPECT_NEAR(hundred.low, 0.08225, 5e-5);
    EXPECT_NEAR(hundred.high, 0.12159, 5e-5);
    // Values 0, 2, 4: mean 2, sample variance 4, half width 1.96 * 2 / sqrt(3).
    const lab::Interval mean = lab::mean_interval(3, 6, 20);
    EXPECT_NEAR(mean.low, 2 - 2.26318, 1e-4);
    EXPECT_NEAR(mean.high, 2 + 2.26318, 1e-4);
}

} // namespace
