#pragma once

#include "lab/selection.h"
#include "lab/study_statistics.h"
#include "lab/study_totals.h"

#include <array>
#include <cstdint>
#include <string>

namespace lab {

enum class Verdict { selected_for, selected_against, inconclusive };

// The verdict on one trait from its groups' totals over `runs` runs.
Verdict verdict_of(const TraitGroups& groups, std::int64_t runs);
const char* verdict_text(Verdict verdict);

// The rule verdict_of follows, as summary.txt states it.
inline constexpr const char* verdict_rule =
    "a trait is selected for when its carriers have more lifetime children than the children "
    "that do not carry it "
    "and make up more than 50 % of the living at the end, both with 95 % intervals apart (the "
    "two groups' intervals, the share's interval and 50 %), selected against when both are the "
    "other way, and inconclusive otherwise";

// One trait's figures as summary.txt and summary.json give them; rates per 1,000 frames.
struct Measure {
    double value = 0;
    Interval interval;
};
struct GroupMeasures {
    Measure deaths_per_1000_fertile_frames;
    Measure children_per_1000_frames;
    Measure lifetime_children;
};
struct TraitMeasures {
    std::array<GroupMeasures, group_count> groups; // non-carriers, carriers, founders
    // Carriers among all the living at the end (founders count as non-carriers), in per cent.
    Measure share_at_end;
    Verdict verdict = Verdict::inconclusive;
};
// Intervals are over runs (see ratio_interval), unbounded for fewer than two.
TraitMeasures measures_of(const TraitGroups& groups, std::int64_t runs);

// The text of summary.txt.
std::string summary_text(const StudyTotals& totals);

} // namespace lab
