#pragma once

#include "lab/selection.h"
#include "lab/study_statistics.h"
#include "organism/organism.h"

#include <array>
#include <cstdint>

namespace lab {

// The built-in neutral control: shadow traits that are inherited exactly as the real ones are and
// do nothing. Bits 0 to 3 of a TraitMask are the real traits, the rest the shadows.
inline constexpr int shadow_count = 32;
inline constexpr int tracked_count = trait_count + shadow_count;
using TraitMask = std::uint64_t;
static_assert(tracked_count <= 64, "a TraitMask holds every tracked trait");

// Children of this generation and later are the "late generations" whose carrier share gives the
// selection coefficient: a neutral trait's share there has come to within 3 % of its limit
// (it climbs as 1/2 (1 - (3/4)^g) from trait-free founders).
inline constexpr std::int32_t late_generation = 12;

// A fractional per-run figure as a whole number, so that sums over runs add up exactly in any
// grouping of the runs (shards merge to what one study writes, byte for byte).
std::int64_t to_fixed(double value);
double from_fixed(long double value);

// One figure sum(a) / sum(b) over runs, for every tracked trait, with the sums of the runs' own
// products that the intervals need: with itself, and with the pool of all shadows (the control).
struct PooledRatio {
    struct Sums {
        WideSum a = 0, b = 0, aa = 0, ab = 0, bb = 0;
        // Products with the pool's a and b of the same run.
        WideSum a_pa = 0, a_pb = 0, b_pa = 0, b_pb = 0;
        bool operator==(const Sums&) const = default;
    };
    std::array<Sums, tracked_count> traits{};
    struct PoolSums {
        WideSum a = 0, b = 0, aa = 0, ab = 0, bb = 0;
        bool operator==(const PoolSums&) const = default;
    } pool;

    void add_run(const std::array<std::int64_t, tracked_count>& a,
                 const std::array<std::int64_t, tracked_count>& b);
    void add(const PooledRatio& other);
    bool operator==(const PooledRatio&) const = default;
};

// What the control's measures add up over runs.
struct ControlTotals {
    std::int64_t runs = 0;
    // Mantel-Haenszel terms over strata of one run's frame: deaths and children of children born
    // with the trait against those born without it, among those fertile in that frame.
    PooledRatio deaths;
    PooledRatio children;
    // Littermates over complete lives: carriers' lifetime children against their littermates'.
    PooledRatio littermates;
    std::array<WideSum, tracked_count> littermate_weight{}; // the litters' weights, for the means
    WideSum pool_littermate_weight = 0;
    // Children of late generations that carry the trait, of all such children.
    PooledRatio late_births;
    // Carriers among the living after the last frame.
    PooledRatio living_at_end;
    // The crude figures of the pool of shadows, each organism counted once for each shadow.
    TraitGroups crude{};
    // How the lives begun before the last frame were followed to their end.
    std::int64_t litters = 0;            // litters born up to the last frame
    std::int64_t followed_frames = 0;    // frames run after the last one to end them
    std::int64_t unfinished_litters = 0; // a member still alive when the follow-up stopped

    void add(const ControlTotals& other);
    bool operator==(const ControlTotals&) const = default;
};

// One comparison of a trait with the control: its figure, the control's, and the 95 % interval of
// the difference over runs (unbounded with fewer than two runs).
struct Comparison {
    double value = 0;
    Interval interval; // of the value itself
    double control = 0;
    Interval difference; // value minus control
};

enum class Verdict { selected_for, selected_against, inconclusive };
const char* verdict_text(Verdict verdict);

// The one rule every verdict of the lab follows, stated as summary.txt gives it.
inline constexpr const char* verdict_rule =
    "a trait is selected for when its carriers have more lifetime children than their littermates "
    "without it by more than the control's carriers have than theirs, and neither their death "
    "rate ratio within the same frame is above the control's nor their children rate ratio below "
    "it (95 % intervals of the differences over runs), selected against when it is all the other "
    "way, and inconclusive otherwise";
Verdict verdict_against_control(const Comparison& littermates, const Comparison& deaths,
                                const Comparison& children);

// A trait's measures against the control.
struct ControlMeasures {
    Comparison deaths;      // rate ratio of deaths per fertile frame within frame
    Comparison children;    // rate ratio of children per fertile frame within frame
    Comparison littermates; // ratio of lifetime children, carriers to littermates without it
    double littermate_carriers = 0;     // their lifetime children, weighted as the ratio weighs
    double littermate_non_carriers = 0; // litters
    Comparison selection;               // per generation, from the late generations' share
    Comparison share_at_end;            // per cent
    Verdict verdict = Verdict::inconclusive;
};

// Tracked trait t (0 to 3 real, from 4 shadows) against the pool of shadows; a shadow is held
// against the pool of the others.
ControlMeasures control_measures(const ControlTotals& totals, int t);
// The pool itself, its comparisons empty, with the verdict of its first shadow against the rest.
ControlMeasures pooled_control_measures(const ControlTotals& totals);

// The selection coefficient per generation that holds a carrier share p in balance with the
// inheritance rule's pull to 1/2: p = 1/8 + 3/4 p (1 + s) / (1 + s p). Defined for p within
// 1/8 to 7/8.
double selection_coefficient(double p);

} // namespace lab
