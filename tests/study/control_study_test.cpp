#include "lab/selection.h"
#include "lab/study_run.h"
#include "lab/study_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int first_seed = 0;
constexpr int seeds = 1500;
constexpr std::int64_t frames = 5000;

// The runs of seeds 0 to 1499, once for every test here.
const std::vector<lab::SeedResult>& study_runs() {
    static const std::vector<lab::SeedResult> runs = [] {
        std::vector<lab::SeedResult> results(seeds);
        std::atomic<int> next{0};
        lab::StudySignals signals;
        std::vector<std::thread> workers;
        const unsigned jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        for (unsigned job = 0; job < jobs; ++job) {
            workers.emplace_back([&] {
                for (int index; (index = next++) < seeds;) {
                    lab::SeedRequest request;
                    request.seed = static_cast<std::uint16_t>(first_seed + index);
                    request.frames = frames;
                    results[static_cast<std::size_t>(index)] = lab::study_seed(request, signals);
                }
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        return results;
    }();
    return runs;
}

lab::ControlTotals control_totals() {
    lab::ControlTotals totals;
    for (const lab::SeedResult& run : study_runs()) {
        run.control.add_to(totals);
    }
    return totals;
}

// The rule the lab followed before it had a control: carriers' lifetime children over the lives
// that ended by the last frame above the non-carriers', and their share at the end above 50 %,
// 95 % intervals apart; the other way round for "against".
lab::Verdict crude_verdict(int t) {
    std::int64_t lives[2] = {}, children[2] = {}, carriers = 0, living = 0;
    lab::RatioSums lifetime[2], share;
    for (const lab::SeedResult& run : study_runs()) {
        const auto index = static_cast<std::size_t>(t);
        const std::int64_t l[2] = {run.control.ended_lives_all - run.control.ended_lives[index],
                                   run.control.ended_lives[index]};
        const std::int64_t c[2] = {run.control.ended_children_all -
                                       run.control.ended_children[index],
                                   run.control.ended_children[index]};
        for (int group = 0; group < 2; ++group) {
            lives[group] += l[group];
            children[group] += c[group];
            lifetime[group].add_run(c[group], l[group]);
        }
        carriers += run.control.carriers_at_end[index];
        living += run.control.living_at_end;
        share.add_run(run.control.carriers_at_end[index], run.control.living_at_end);
    }
    const lab::Interval without = lab::ratio_interval(seeds, children[0], lives[0], lifetime[0]);
    const lab::Interval with = lab::ratio_interval(seeds, children[1], lives[1], lifetime[1]);
    const lab::Interval at_end = lab::ratio_interval(seeds, carriers, living, share);
    if (with.low > without.high && at_end.low > 0.5) {
        return lab::Verdict::selected_for;
    }
    if (without.low > with.high && at_end.high < 0.5) {
        return lab::Verdict::selected_against;
    }
    return lab::Verdict::inconclusive;
}

// Shadow traits do nothing: a sound rule calls about 5 % of them one way or the other. Of 32, up
// to 5 would be called less than 1 time in 100 if each were called with 5 % alone; the crude rule
// this replaces calls most of them "selected against" here.
TEST(ControlStudy, ShadowsAreCalledNoMoreOftenThanTheIntervalsAllow) {
    const lab::ControlTotals totals = control_totals();
    int called = 0, crude_called = 0;
    for (int t = trait_count; t < lab::tracked_count; ++t) {
        called += lab::control_measures(totals, t).verdict != lab::Verdict::inconclusive ? 1 : 0;
        crude_called += crude_verdict(t) != lab::Verdict::inconclusive ? 1 : 0;
    }
    std::printf("shadows called for or against: %d of %d; by the crude rule: %d\n", called,
                lab::shadow_count, crude_called);
    EXPECT_LE(called, 5) << "of " << lab::shadow_count << " shadows";
    EXPECT_GT(crude_called, 5) << "the check no longer tells the crude rule apart";
    EXPECT_EQ(lab::pooled_control_measures(totals).verdict, lab::Verdict::inconclusive);
}

// Each trait's effect, seen from the moment it acts: larger litters change no death rate within
// the frame, though carriers crowd into fuller tables; the rest as the traits were made.
TEST(ControlStudy, TraitsAgainstTheControl) {
    const lab::ControlTotals totals = control_totals();
    const lab::ControlMeasures larger = lab::control_measures(totals, 0);
    EXPECT_LT(larger.deaths.difference.low, 0) << larger.deaths.value;
    EXPECT_GT(larger.deaths.difference.high, 0) << larger.deaths.value;
    EXPECT_GT(larger.children.difference.low, 0);
    EXPECT_LT(lab::control_measures(totals, 1).children.difference.high, 0);
    EXPECT_LT(lab::control_measures(totals, 2).deaths.difference.high, 0);
    EXPECT_GT(lab::control_measures(totals, 3).deaths.difference.low, 0);
    const lab::Verdict expected[trait_count] = {
        lab::Verdict::selected_for, lab::Verdict::selected_against, lab::Verdict::selected_for,
        lab::Verdict::selected_against};
    for (int h = 0; h < trait_count; ++h) {
        EXPECT_EQ(lab::control_measures(totals, h).verdict, expected[h]) << "trait " << h;
    }
    // Every life begun by the last frame was followed to its end.
    EXPECT_EQ(totals.unfinished_litters, 0);
    EXPECT_GT(totals.followed_frames, 0);
}

// The control and the lab's count of lives keep their own books on the same events: each child's
// frames, deaths, children and ended lives are the pool's once for every shadow.
TEST(ControlStudy, PoolCountsEveryChildOncePerShadow) {
    lab::ControlTotals control = control_totals();
    lab::SelectionTotals selection{};
    for (const lab::SeedResult& run : study_runs()) {
        lab::add_selection(selection, run.selection);
    }
    const auto both = [](const lab::TraitGroups& groups, std::int64_t lab::GroupTotals::*field) {
        return groups[lab::non_carriers].*field + groups[lab::carriers].*field;
    };
    for (const auto field : {&lab::GroupTotals::life_frames, &lab::GroupTotals::fertile_frames,
                             &lab::GroupTotals::deaths, &lab::GroupTotals::children,
                             &lab::GroupTotals::ended_lives, &lab::GroupTotals::ended_children}) {
        EXPECT_EQ(both(control.crude, field), lab::shadow_count * both(selection[0], field));
    }
}

// The intervals over runs come from the linearised variance of a ratio of sums; a bootstrap over
// the runs (2,000 resamples, a generator of the test's own) gives the same within a tenth of the
// half-width, for the trait's ratio and for its difference from the control.
TEST(ControlStudy, IntervalsAgreeWithABootstrapOverRuns) {
    const lab::ControlTotals totals = control_totals();
    const std::vector<lab::SeedResult>& runs = study_runs();
    using Terms = std::array<double, lab::tracked_count> lab::ControlRun::*;
    const struct {
        const char* what;
        Terms a, b;
        lab::Comparison lab::ControlMeasures::*comparison;
    } figures[] = {
        {"deaths", &lab::ControlRun::deaths_a, &lab::ControlRun::deaths_b,
         &lab::ControlMeasures::deaths},
        {"littermates", &lab::ControlRun::littermates_a, &lab::ControlRun::littermates_b,
         &lab::ControlMeasures::littermates},
    };
    std::mt19937_64 generator(2024);
    std::uniform_int_distribution<std::size_t> pick(0, runs.size() - 1);
    constexpr int resamples = 2000;
    for (const auto& f : figures) {
        for (int t : {0, 2}) {
            // Each run's a and b, and the pool's.
            std::vector<std::array<double, 4>> terms;
            for (const lab::SeedResult& result : runs) {
                const lab::ControlRun& run = result.control;
                std::array<double, 4> term = {(run.*f.a)[static_cast<std::size_t>(t)],
                                              (run.*f.b)[static_cast<std::size_t>(t)], 0, 0};
                for (int s = trait_count; s < lab::tracked_count; ++s) {
                    term[2] += (run.*f.a)[static_cast<std::size_t>(s)];
                    term[3] += (run.*f.b)[static_cast<std::size_t>(s)];
                }
                terms.push_back(term);
            }
            std::vector<double> ratios, differences;
            for (int n = 0; n < resamples; ++n) {
                std::array<double, 4> sum{};
                for (std::size_t r = 0; r < terms.size(); ++r) {
                    const std::array<double, 4>& term = terms[pick(generator)];
                    for (std::size_t k = 0; k < 4; ++k) {
                        sum[k] += term[k];
                    }
                }
                ratios.push_back(sum[0] / sum[1]);
                differences.push_back(sum[0] / sum[1] - sum[2] / sum[3]);
            }
            std::sort(ratios.begin(), ratios.end());
            std::sort(differences.begin(), differences.end());
            const auto at = [](const std::vector<double>& v, double p) {
                return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
            };
            const lab::Comparison c = lab::control_measures(totals, t).*f.comparison;
            const double half = (c.interval.high - c.interval.low) / 2;
            const double difference_half = (c.difference.high - c.difference.low) / 2;
            EXPECT_NEAR(at(ratios, 0.025), c.interval.low, half / 10) << f.what << " " << t;
            EXPECT_NEAR(at(ratios, 0.975), c.interval.high, half / 10) << f.what << " " << t;
            EXPECT_NEAR(at(differences, 0.025), c.difference.low, difference_half / 10)
                << f.what << " " << t;
            EXPECT_NEAR(at(differences, 0.975), c.difference.high, difference_half / 10)
                << f.what << " " << t;
        }
    }
}

} // namespace
