#pragma once

#include "lab/study_run.h"
#include "lab/study_summary.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lab {

// Charts need no more points than a screen has pixels across; up to this many frames per run,
// every frame is a point of its own.
inline constexpr std::int64_t chart_points = 10000;

// The frames of a run that one point of the charts over time sums.
constexpr std::int64_t bin_frames_for(std::int64_t frames) {
    return (frames + chart_points - 1) / chart_points;
}

struct ChartData {
    std::uint16_t first_seed = 0;
    std::int64_t frames = 0;
    std::int64_t bin_frames = 1;
    std::vector<LivingTotals> first_seed_living;         // the first seed's run, per bin
    std::vector<std::int64_t> first_seed_contest_starts; // first frames of its later contests
    std::vector<LivingTotals> all_living;                // every seed's run added up, per bin
    const StudyTotals* totals = nullptr;

    // Adds one run's bins, or a shard's sums of them, to all_living.
    void add_living(const std::vector<LivingTotals>& bins) {
        all_living.resize(std::max(all_living.size(), bins.size()));
        for (std::size_t bin = 0; bin < bins.size(); ++bin) {
            all_living[bin].add(bins[bin]);
        }
    }
};

// A chart written to a temporary name, to be renamed when every output is complete.
struct PendingChart {
    std::string temporary;
    std::string path;
};

// True when the charts can be drawn: the plotting library has a PNG driver.
bool charts_available();

// Draws the four charts into `dir` under temporary names, added to `pending`. Empty string on
// success, else why not. Not thread-safe: the plotting library keeps global state.
std::string draw_study_charts(const std::string& dir, const ChartData& data,
                              std::vector<PendingChart>& pending);

// The chart files that draw_study_charts makes, in the order it makes them.
inline constexpr const char* chart_names[] = {"population.png", "traits_over_time.png",
                                              "contest_lengths.png", "trait_shares.png"};

// A sweep's chart: one measure against one varied rule, a line per trait and per combination of
// the other varied rules.
struct SweepLine {
    std::string label;
    int trait = 0; // its colour
    int style = 0; // its dashes: which combination of the other rules
    std::vector<double> x, y;
};
struct SweepChart {
    std::string file, title, x_label, y_label;
    std::vector<SweepLine> lines;
    std::vector<std::string> style_labels; // what each style of dashes stands for, if any
};

// Draws the chart into `temporary`. Empty string on success, else why not. Not thread-safe.
std::string draw_sweep_chart(const std::string& temporary, const SweepChart& chart);

} // namespace lab
