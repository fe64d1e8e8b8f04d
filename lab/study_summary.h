#pragma once

#include "lab/measures.h"
#include "lab/selection.h"
#include "lab/study_statistics.h"
#include "lab/study_totals.h"

#include <array>
#include <cstdint>
#include <string>

namespace lab {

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
};
// Intervals are over runs (see ratio_interval), unbounded for fewer than two.
TraitMeasures measures_of(const TraitGroups& groups, std::int64_t runs);

// How the shadows fare, each judged by the verdict's rule against the others: a sound rule calls
// about 5 % of them one way or the other.
struct ShadowVerdicts {
    int selected_for = 0;
    int selected_against = 0;
};
ShadowVerdicts shadow_verdicts(const ControlTotals& control);

// The text of summary.txt.
std::string summary_text(const StudyTotals& totals);

} // namespace lab
