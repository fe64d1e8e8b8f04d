#pragma once

#include "lab/study_statistics.h"
#include "lineage/lineage.h"
#include "organism/organism.h"
#include "sim/simulation.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lab {

// What one group of organisms (the carriers of a trait, or the rest) did over the frames of the
// runs. Every figure is a whole-number sum, so that totals of parts add up to the total of all.
struct GroupTotals {
    std::int64_t life_frames = 0;    // frames that began with the organism alive
    std::int64_t fertile_frames = 0; // of them, those in which it was fertile after the countdown
    std::int64_t deaths = 0;
    std::int64_t children = 0; // a child counts once for each of its two parents
    // Lives that ended, killed or at their contest's survivor screen, and their children.
    std::int64_t ended_lives = 0;
    std::int64_t ended_children = 0;
    std::int64_t censored_lives = 0; // still running when the run stopped
    std::int64_t living_at_end = 0;  // alive after the run's last frame
    // Each run's own figures, for intervals over runs: deaths by fertile frames, children by
    // frames, children of ended lives by ended lives; for carriers only, carriers by all alive
    // at the end.
    RatioSums deaths_by_fertile_frames;
    RatioSums children_by_life_frames;
    RatioSums children_by_ended_lives;
    RatioSums share_at_end;

    void add(const GroupTotals& other);
    bool operator==(const GroupTotals&) const = default;
};

// GroupTotals' fields by their names in summary.json, in its order: adding, writing and reading
// back walk these, so that a new one is a line here.
template <typename T> struct GroupField {
    const char* name;
    T GroupTotals::*member;
};
inline constexpr GroupField<std::int64_t> group_count_fields[] = {
    {"life_frames", &GroupTotals::life_frames},
    {"fertile_frames", &GroupTotals::fertile_frames},
    {"deaths", &GroupTotals::deaths},
    {"children", &GroupTotals::children},
    {"ended_lives", &GroupTotals::ended_lives},
    {"ended_children", &GroupTotals::ended_children},
    {"censored_lives", &GroupTotals::censored_lives},
    {"living_at_end", &GroupTotals::living_at_end}};
inline constexpr GroupField<RatioSums> group_ratio_fields[] = {
    {"deaths_by_fertile_frames", &GroupTotals::deaths_by_fertile_frames},
    {"children_by_life_frames", &GroupTotals::children_by_life_frames},
    {"children_by_ended_lives", &GroupTotals::children_by_ended_lives},
    {"share_at_end", &GroupTotals::share_at_end}};

// The groups each trait's figures compare: the children born without it and those born with it.
// Founders carry no trait; they are a group of their own, as they start in an empty table and
// so meet, mate and die at other rates than any child.
inline constexpr int non_carriers = 0;
inline constexpr int carriers = 1;
inline constexpr int founders = 2;
inline constexpr int group_count = 3;
using TraitGroups = std::array<GroupTotals, group_count>;

// For each trait, its non-carrying children, its carriers and the founders.
using SelectionTotals = std::array<TraitGroups, trait_count>;

void add_selection(SelectionTotals& sum, const SelectionTotals& part);

// Adds the totals of one run, as they stand, to their own per-run sums (see GroupTotals).
void close_run(SelectionTotals& run);
void close_run(TraitGroups& run);

// Counts lives, deaths and children of one run, trait by trait, from the simulation's events.
// It reads organisms' ids, parents and children from a lineage tracker that has already seen each
// event; its hooks are called with the same arguments as the observer's, after the tracker's.
class SelectionCounter {
  public:
    explicit SelectionCounter(const lineage::Tracker& tracker);

    void contest_seeded(const organism* aaa);
    void born(std::int16_t k);
    void died(std::int16_t slot);
    void frame_done(const organism* aaa);
    // The same, given which slots are fertile after the next countdown
    // (`fertile_after_countdown`), for an observer that hands them to other counters too.
    void frame_done(std::uint64_t fertile);
    // After the run's last frame: lives still running are censored. Once per counter, which
    // counts one run.
    void run_ended();

    // Complete once run_ended has been called.
    const SelectionTotals& totals() const { return totals_; }

  private:
    // An organism's traits and whether it is a founder, as one small number (kind_count kinds).
    static constexpr int founder_bit = 1 << trait_count;
    static constexpr int kind_count = 2 * founder_bit;

    struct Kept {
        bool living = false;
        std::int32_t children = 0;
        int kind = 0;
    };

    static int kind_of(const organism& o, bool founder);
    static int group_of(int kind, int trait);

    void take_seeding(const organism* aaa);
    void expect_frame(std::uint64_t fertile);
    void close_stretch(int slot, bool at_risk);
    void close_stretches();
    void end_life(const lineage::Life& life);
    void end_life(int kind, std::int32_t children);

    const lineage::Tracker& tracker_;
    SelectionTotals totals_{};
    // Each slot as the events have left it so far, and which of them are living.
    Kept kept_[max_slot_count];
    std::uint64_t living_ = 0;
    // The living slots as the frame to come begins and which of them are at risk; their life
    // and fertile frames count once the frame has run: a census that finds fewer than two alive
    // shows the survivor screen instead of a frame.
    std::uint64_t start_living_ = 0;
    std::uint64_t start_at_risk_ = 0;
    // The frame's first occupants' slots that a birth has taken since.
    std::uint64_t overwritten_ = 0;
    // Life and fertile frames of the run so far by kind, given to the groups at its end.
    std::array<std::int64_t, kind_count> life_frames_{};
    std::array<std::int64_t, kind_count> fertile_frames_{};
    // Frames run so far, and where each living slot's current stretch began and of which kind.
    std::int64_t frames_counted_ = 0;
    std::int64_t stretch_since_[max_slot_count] = {};
    int stretch_kind_[max_slot_count] = {};
    std::vector<std::int64_t> died_this_frame_;
    bool seeded_ = false;
};

} // namespace lab
