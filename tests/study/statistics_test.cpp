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

} // namespace
