#pragma once

#include "lab/measures.h"
#include "organism/organism.h"
#include "sim/simulation.h"

#include "organism/rules.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace lab {

// The shadow traits of a child of parents that carry `parent_i` and `parent_j` (shadow bits only
// are read): each is set when a draw of 0 to 7 is below 1 + 3 for each parent that carries it,
// the rule the real traits follow.
// With a variant's inheritance rule, a child carries a shadow when a draw of 0 to 7 is below
// none + each x the parents carrying it, as it would a real trait.
TraitMask inherit_shadows(TraitMask parent_i, TraitMask parent_j, std::mt19937_64& generator,
                          int none = 1, int each = 3);

// One run's figures for the control's measures (see ControlTotals), before they are added up.
struct ControlRun {
    std::array<double, tracked_count> deaths_a{}, deaths_b{};
    std::array<double, tracked_count> children_a{}, children_b{};
    std::array<double, tracked_count> littermates_a{}, littermates_b{}, littermate_weight{};
    std::array<std::int64_t, tracked_count> late_carriers{};
    std::int64_t late_births = 0;
    std::array<std::int64_t, tracked_count> carriers_at_end{};
    std::int64_t living_at_end = 0;
    std::int64_t litters = 0;
    std::int64_t followed_frames = 0;
    std::int64_t unfinished_litters = 0;
    // Crude figures, as the lab once judged traits by: the lives of children that ended by the
    // last frame and their children, of all and of each trait's carriers.
    std::int64_t ended_lives_all = 0, ended_children_all = 0;
    std::array<std::int64_t, tracked_count> ended_lives{}, ended_children{};
    // Of the pool of shadows, each child counted once for each shadow: non-carriers, carriers.
    std::array<std::int64_t, 2> life_frames{}, fertile_frames{}, deaths{}, children{};

    void add_to(ControlTotals& totals) const;
};

// Follows a run's organisms for the control: draws each child's shadow traits from the slots'
// occupants as the birth scan reads them, with a generator of its own seeded from the run's
// seed, and counts the control's measures for the real and the shadow traits alike. Its hooks take
// the simulation observer's arguments, with the table where the observer has it.
//
// After the last frame (end_of_run) the run may go on while the litters born so far have members
// alive: only their lives are followed, until following() is false.
class ControlCounter {
  public:
    // `variant`: the run's rules, whose table size and inheritance the shadows follow.
    explicit ControlCounter(std::uint16_t seed, const rules& variant = faithful_rules);

    void contest_seeded(const organism* aaa);
    void born(std::int16_t k, std::int16_t i, std::int16_t j, const organism& child);
    void died(std::int16_t slot);
    void frame_done(const organism* aaa);
    // The same, given which slots are fertile after the next countdown
    // (`fertile_after_countdown`), for an observer that hands them to other counters too.
    void frame_done(std::uint64_t fertile);
    // After the run's last frame: the share at the end is taken, the follow-up begins.
    void end_of_run(const organism* aaa);
    // Litters born up to the last frame have members alive.
    bool following() const { return ended_ && open_litters_ > 0; }
    // The follow-up stops here; litters with members alive are left out.
    void stop_following();

    const ControlRun& run() const { return run_; }
    // The traits of a slot's occupant, real and shadow.
    TraitMask traits_of(std::int16_t slot) const { return slots_[slot].traits; }

  private:
    struct Member {
        TraitMask traits = 0;
        std::int32_t children = 0;
        bool living = true;
    };
    struct Litter {
        std::vector<Member> members;
        int living = 0;
        bool open = false;
    };
    struct Slot {
        bool living = false;
        bool founder = false;
        TraitMask traits = 0;
        std::int64_t shadows = 0; // how many it carries
        std::int32_t generation = 0;
        int litter = -1; // while followed: its litter and place in it
        int member = -1;
    };
    void take_start(std::uint64_t fertile);
    // A slot's occupant as the frame began: the only one that can die or mate in the frame.
    const Slot& at_start(int slot) const {
        return (overwritten_ >> slot & 1) != 0 ? saved_[slot] : slots_[slot];
    }
    void end_life(int litter, int member);
    void close_litter(int litter);
    void count_frame();
    void count_pool_frame();
    int open_litter();

    std::mt19937_64 generator_;
    ControlRun run_;
    std::int16_t slots_count_;
    int inherit_none_;
    int inherit_each_;
    Slot slots_[max_slot_count];
    // The frame's first occupants of the slots a birth has taken since, kept as they were.
    Slot saved_[max_slot_count];
    std::uint64_t overwritten_ = 0;
    std::uint64_t children_alive_ = 0; // slots whose occupant is a living child
    std::uint64_t alive_at_start_ = 0; // the same as the frame began
    // Children alive and fertile after the countdown, as the frame began.
    std::uint64_t counted_ = 0;
    std::int64_t children_shadows_ = 0; // the shadows children_alive_ carry, kept as they change
    std::int64_t children_count_ = 0;   // and how many it holds
    std::int64_t alive_at_start_count_ = 0;
    std::int64_t counted_count_ = 0;
    // The shadows the frame's living and counted children carry, all together.
    std::int64_t alive_shadows_ = 0;
    std::int64_t counted_shadows_ = 0;
    std::int32_t children_[max_slot_count] = {}; // the frame's, of its first occupants
    std::uint64_t parents_ = 0;                  // slots with children this frame
    std::uint64_t died_ = 0; // slots whose frame-start occupant was killed this frame
    std::vector<Litter> litters_;
    std::vector<int> free_litters_;
    int open_litters_ = 0;
    int litter_ = -1; // the litter being born
    std::int16_t litter_i_ = -1, litter_j_ = -1;
    bool ended_ = false;
};

} // namespace lab
