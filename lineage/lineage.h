#pragma once

#include "organism/organism.h"
#include "sim/simulation.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lineage {

inline constexpr std::int64_t no_id = -1;

// One organism's life, from the simulation's own events. Founders have no parents.
struct Life {
    std::int64_t id = no_id;       // given at birth, counted from 0 over the whole run
    std::int64_t parent_a = no_id; // the mating pair: the organism whose pass it was (the child
    std::int64_t parent_b = no_id; // starts at its position), then its partner
    std::int64_t killer = no_id;   // who killed it, once dead
    std::int64_t contest = 0;      // 1 for the run's first contest, as in the lab's table
    std::int64_t born_frame = 0;   // the run's frame on whose table line it first appears
    std::int64_t died_frame = 0;   // the run's frame in which it was killed; 0 while living
    std::int32_t generation = 0;   // 0 for founders; a child: 1 + the higher parent generation
    std::int32_t children = 0;     // children so far
    std::int32_t ancestors = 0;    // on its line through parent_a to the founder; 0 for founders
    std::int16_t founder = 0;      // the founder slot (0 to 3) it descends from through parent_a
    std::int16_t slot = 0;
    organism at_birth{}; // the record as the birth left it

    bool living() const { return died_frame == 0; }
};

// Gives every organism of a run an id and keeps its parents, founder, generation and killer.
// It only reads what the simulation reports, so it changes no draw and no call.
//
// Without history only the organisms in the table (and those that left it during the frame in
// progress) are kept, so memory stays flat however long the run; with history every organism
// of the current contest is kept until the next contest is seeded.
class Tracker {
  public:
    // `slots`: how many slots the run's table has (a variant's may have other than 30).
    explicit Tracker(bool keep_history = false, std::int16_t slots = slot_count);

    // An observer that updates this tracker and then calls `next` (when given), which sees the
    // tracker already up to date. The tracker and `next` must outlive the run.
    simulation_observer observer(const simulation_observer* next = nullptr);

    // The last organism put in a slot during this contest, living or dead; null if none.
    const Life* occupant(std::int16_t slot) const;
    // The living organism in a slot, or null.
    const Life* living_in(std::int16_t slot) const;
    // Any organism kept (see above), or null.
    const Life* find(std::int64_t id) const;
    // With history: every organism of the current contest, in id order. Without: the kept ones
    // (see above) in no set order, the frame's births last, in id order.
    std::span<const Life> contest_lives() const { return lives_; }

    std::int16_t slots() const { return slots_; }
    std::int64_t contest() const { return contest_; }
    // Frames that have reached their key test; the frame in progress is one more.
    std::int64_t frames_done() const { return frames_done_; }
    std::int64_t contest_first_frame() const { return contest_first_frame_; }
    std::int64_t births() const { return births_; } // in the current contest
    std::int64_t deaths() const { return deaths_; } // in the current contest

    // Frees the spare storage kept for the pruning between frames: a copy kept for long (a
    // checkpoint) needs none, and gets it back at its next pruning.
    void drop_spare() {
        departed_at_ = std::vector<std::int32_t>{};
        deaths_this_frame_ = std::vector<std::int32_t>{};
    }
    // The places in contest_lives() of the frame in progress's deaths, in the order they came;
    // good until the frame's end.
    std::span<const std::int32_t> deaths_this_frame() const { return deaths_this_frame_; }

    // The hooks, for callers that build their own observer.
    void contest_seeded(const organism* aaa);
    void born(std::int16_t k, std::int16_t i, std::int16_t j, const organism& child);
    void died(std::int16_t slot, std::int16_t killer);
    void frame_done();

  private:
    Life* mutable_find(std::int64_t id);
    // The life slot_ids_[slot] names, by its place in lives_: the hooks ask for a slot's
    // occupant several times a frame, and a search touches every life.
    Life* mutable_occupant(std::int16_t slot);
    Life* life_at(std::int32_t at, std::int64_t id);
    Life& add(const Life& life);

    struct Litter {
        std::int64_t frame = 0;
        std::int16_t i = -1;
        std::int16_t j = -1;
        std::int64_t parent_a = no_id;
        std::int64_t parent_b = no_id;
        std::int32_t a_at = -1; // their places in lives_, which hold until the frame's end
        std::int32_t b_at = -1;
        std::int32_t generation = 0;
        std::int32_t ancestors = 0;
        std::int16_t founder = 0;
    };

    bool keep_history_;
    std::vector<Life> lives_;
    std::int16_t slots_;
    std::int64_t slot_ids_[max_slot_count];
    std::int32_t slot_at_[max_slot_count]; // where in lives_ slot_ids_ is; -1 for none
    std::int64_t next_id_ = 0;
    std::int64_t contest_ = 0;
    std::int64_t frames_done_ = 0;
    std::int64_t contest_first_frame_ = 0;
    std::int64_t births_ = 0;
    std::int64_t deaths_ = 0;
    Litter litter_;
    // The places of the lives a birth has put out of the table since the last pruning.
    std::vector<std::int32_t> departed_at_;
    std::vector<std::int32_t> deaths_this_frame_;
    const simulation_observer* next_ = nullptr;
};

} // namespace lineage
