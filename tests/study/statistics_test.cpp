/*
 * Tests the statistics of a study and the way its totals are merged, written and read back. The
 * first cases give the interval, quantile and ratio functions small inputs whose results can be
 * worked out by hand. The later ones build whole StudyTotals from invented runs: totals_of puts
 * the contests of contests_of_every_kind and made-up selection and control figures into one
 * object, which is compared with the sum of its shards and sent through summary.json. The tests
 * share no state, so their order does not matter.
 */
#include "lab/control.h"
#include "lab/study_json.h"
#include "lab/study_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The bounds are given to four decimals, hence the tolerance of 5e-5, half a unit of the last.
// With z = 1.96, 0 hits in 10 trials give an upper bound of 3.8416 / (10 + 3.8416) = 0.2775, and 1
// in 1 a lower bound of 1 / (1 + 3.8416) = 0.2065. No trials must give the whole range from 0 to
// 1, not a division by zero.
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

// The rank is p * (n - 1), counted from 0, and a fractional rank is interpolated linearly: four
// values and p = 0.9 give rank 2.7, so 30 + 0.7 * 10 = 37. A single value is its own quantile for
// 0.9 as well, and an empty list gives 0.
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

// A value counted several times must take up that many ranks. For p = 0.9 the rank is 0.9 * 6 =
// 5.4, between the last 9 and the 40, so 9 + 0.4 * 31 = 21.4; for p = 0.1 it is 0.6, between two
// equal values, so 3.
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

TEST(StudyStatistics, RatioIntervalComesFromTheSpreadOfTheRuns) {
    // Three runs of 1, 2 and 3 events in 10 frames: 0.2 with residuals -1, 0 and 1, so a half
    // width of 1.96 * sqrt(2 / (3 * 2)) / 10.
    lab::RatioSums spread;
    for (std::int64_t events : {1, 2, 3}) {
        spread.add_run(events, 10);
    }
    // The arguments are the number of runs, the summed events, the summed frames and the sums
    // gathered run by run; the first three must describe the same runs as the last.
    const lab::Interval wide = lab::ratio_interval(3, 6, 30, spread);
    EXPECT_NEAR(wide.low, 0.2 - 0.1131586, 1e-6);
    EXPECT_NEAR(wide.high, 0.2 + 0.1131586, 1e-6);
    // Runs with the same ratio leave nothing to doubt, however different their sizes.
    lab::RatioSums alike;
    // Both ratios are 0.2, so the residuals 2 - 0.2 * 10 and 40 - 0.2 * 200 are 0. The tolerance
    // leaves room for the square root, which turns a rounding error of 1e-16 into 1e-8.
    alike.add_run(2, 10);
    alike.add_run(40, 200);
    const lab::Interval none = lab::ratio_interval(2, 42, 210, alike);
    EXPECT_NEAR(none.low, 0.2, 1e-7);
    EXPECT_NEAR(none.high, 0.2, 1e-7);
    // One run, or nothing to divide by: no interval at all.
    lab::RatioSums one;
    // The spread is divided by n - 1, which is 0 for one run; the result must then be an infinite
    // bound, not a narrow interval that looks certain.
    one.add_run(5, 10);
    EXPECT_TRUE(std::isinf(lab::ratio_interval(1, 5, 10, one).high));
    EXPECT_TRUE(std::isinf(lab::ratio_interval(2, 0, 0, lab::RatioSums{}).high));
}

// Runs of 10^9 frames count some 3 * 10^10 organism-frames each: their squares are beyond 64
// bits, yet the interval is that of the same runs counted in smaller units, and summary.json
// gives merge the exact sums back.
TEST(StudyStatistics, SumsOfLongRunsStayExact) {
    // The constant is 64 bits wide, so the products with the int pairs below are computed in 64
    // bits and fit; only their squares do not.
    constexpr std::int64_t scale = 10'000'000'000;
    lab::RatioSums small, large;
    for (const auto& [a, b] : {std::pair{1, 3}, {3, 6}, {2, 4}}) {
        small.add_run(a, b);
        large.add_run(a * scale, b * scale);
    }
    // Scaling both events and frames leaves the ratio 6 / 13 and its interval unchanged, so the
    // small sums serve as the reference for the large ones.
    const lab::Interval expected = lab::ratio_interval(3, 6, 13, small);
    const lab::Interval got = lab::ratio_interval(3, 6 * scale, 13 * scale, large);
    EXPECT_NEAR(got.low, expected.low, 1e-12);
    EXPECT_NEAR(got.high, expected.high, 1e-12);

    lab::StudyRecord record;
    record.totals.seeds = 1;
    record.totals.selection[0][lab::carriers].children_by_life_frames = large;
    lab::StudyRecord read;
    ASSERT_EQ(lab::read_summary_json(lab::summary_json(record), read), "");
    const lab::RatioSums& back = read.totals.selection[0][lab::carriers].children_by_life_frames;
    // The three sums are compared exactly, since a detour through double while writing or reading
    // would lose their low digits.
    EXPECT_TRUE(back.aa == large.aa && back.ab == large.ab && back.bb == large.bb);
    EXPECT_EQ(lab::summary_json(read), lab::summary_json(record));
}

// Contests of every kind, so that each total of the table holds something.
std::vector<lab::ContestRecord> contests_of_every_kind(int variant) {
    // The variant shifts the frames, births, generation and founder slot, so that runs differ from
    // one another and the totals depend on which runs were added.
    lab::ContestRecord won;
    won.finished = true;
    won.frames = 300 + variant;
    won.births = 4 + variant;
    won.deaths = 7;
    won.births_with_trait = {2, 1, 0, 3};
    won.has_survivor = true;
    won.survivor.trait = {true, false, true, false};
    won.survivor.generation = 2 + variant;
    won.survivor.founder_slot = static_cast<std::int16_t>(variant % 4);
    lab::ContestRecord founder_won = won;
    founder_won.survivor.founder = true;
    founder_won.survivor.trait = {};
    lab::ContestRecord none_left = won;
    none_left.has_survivor = false;
    // This record keeps its default of not finished, so it is counted among the unfinished
    // contests.
    lab::ContestRecord running;
    running.frames = 50;
    return {won, founder_won, none_left, running};
}

// Builds the totals of the runs first_variant to last_variant, both included, with one seed for
// each variant. The figures depend only on the variant, never on where the range begins, so the
// ranges 0-2 and 3-5 together hold exactly the runs of 0-5.
lab::StudyTotals totals_of(int first_variant, int last_variant) {
    lab::StudyTotals totals;
    totals.first_seed = static_cast<std::uint16_t>(first_variant);
    totals.last_seed = static_cast<std::uint16_t>(last_variant);
    totals.frames = 400;
    for (int variant = first_variant; variant <= last_variant; ++variant) {
        for (const lab::ContestRecord& contest : contests_of_every_kind(variant)) {
            totals.add(contest);
        }
        for (int h = 0; h < trait_count; ++h) {
            for (int group = 0; group < lab::group_count; ++group) {
                lab::GroupTotals& g = totals.selection[h][group];
                for (const auto& field : lab::group_count_fields) {
                    // The added 1 keeps each count above zero even for variant 0, trait 0 and
                    // group 0; EveryTotalAddsUpAndComesBackFromSummaryJson needs totals that
                    // differ from their defaults.
                    g.*field.member += variant + h + group + 1;
                }
                for (const auto& field : lab::group_ratio_fields) {
                    (g.*field.member).add_run(variant + h, group + 2);
                }
            }
        }
        lab::ControlRun run;
        for (std::size_t t = 0; t < lab::tracked_count; ++t) {
            // Quarters are exact in binary, so sums of them come out the same however the runs are
            // grouped, which an exact comparison of merged and whole totals needs.
            const double x = static_cast<double>(variant + 1) + 0.25 * static_cast<double>(t);
            for (auto terms : {&lab::ControlRun::deaths_a, &lab::ControlRun::deaths_b,
                               &lab::ControlRun::children_a, &lab::ControlRun::children_b,
                               &lab::ControlRun::littermates_a, &lab::ControlRun::littermates_b,
                               &lab::ControlRun::littermate_weight}) {
                (run.*terms)[t] = x;
            }
            run.late_carriers[t] = variant + 1;
            run.carriers_at_end[t] = variant + 2;
            run.ended_lives[t] = 1;
            run.ended_children[t] = variant;
        }
        // The wholes stay above their parts: for the variants used, 0 to 5, a tracked entry has at
        // most 6 late carriers and 7 carriers at the end, out of 10.
        run.late_births = run.living_at_end = 10;
        run.ended_lives_all = run.ended_children_all = 20;
        run.life_frames = run.fertile_frames = run.deaths = run.children = {variant + 1, 3};
        run.litters = run.followed_frames = run.unfinished_litters = variant + 1;
        run.add_to(totals.control);
        ++totals.seeds;
    }
    return totals;
}

// Every total is a line of one table: the shards' totals add up to the whole's, and summary.json
// gives each back as it was. A total left out of the table's walks makes the two differ.
TEST(StudyTotals, EveryTotalAddsUpAndComesBackFromSummaryJson) {
    const lab::StudyTotals whole = totals_of(0, 5);
    lab::StudyTotals merged = totals_of(0, 2);
    merged.add(totals_of(3, 5));
    EXPECT_TRUE(merged == whole);
    // A total that is still at its default would be equal on both sides even if add or the JSON
    // code dropped it, so the comparisons prove something only for totals that were counted.
    lab::for_each_total([&](const auto& field) {
        using Total = std::remove_cvref_t<decltype(whole.*field.member)>;
        EXPECT_FALSE(whole.*field.member == Total{}) << field.name << " is never counted";
    });

    lab::StudyRecord record;
    record.totals = whole;
    lab::StudyRecord read;
    // ASSERT ends the test if reading fails, so that a half-filled record is not compared.
    ASSERT_EQ(lab::read_summary_json(lab::summary_json(record), read), "");
    EXPECT_TRUE(read.totals == whole);
}

TEST(StudyTotals, SummaryCountsItsSeedsInWords) {
    const struct {
        std::uint16_t first, last;
        const char* line;
    } cases[] = {{0, 0, "seeds: 0 (1 run)\n"}, {7, 8, "seeds: 7-8 (2 runs)\n"}};
    for (const auto& c : cases) {
        lab::StudyTotals totals;
        totals.first_seed = c.first;
        totals.last_seed = c.last;
        totals.seeds = c.last - c.first + 1;
        totals.frames = 10;
        // Searching backwards from position 0 can match only at the very start, so the seeds must
        // be the first line of the summary. One seed is written as a single number with "run",
        // several as a range with "runs".
        EXPECT_EQ(lab::summary_text(totals).rfind(c.line, 0), 0U) << c.line;
    }
}

} // namespace
