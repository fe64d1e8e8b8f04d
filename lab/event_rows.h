#pragma once

#include "lineage/lineage.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace lab {

// The rows of `run --events` as the simulation reports its events: the founders at each
// seeding, each birth, and each death once (a dead organism can be killed again in its own
// pass). Its hooks are called after the tracker's, which names every organism.
class EventRows {
  public:
    EventRows(std::FILE* file, const lineage::Tracker& lineage) : file_(file), lineage_(lineage) {}

    void contest_seeded();
    void born(std::int16_t k);
    void died(std::int16_t slot);
    void frame_done() { deaths_written_.clear(); }

  private:
    std::FILE* file_;
    const lineage::Tracker& lineage_;
    std::vector<std::int64_t> deaths_written_; // this frame
};

// The rows of `run --phylogeny`: each organism's row is written when its life ends, so that a
// long run needs no history: at its death, at the next seeding for a contest's survivor, and at
// the end of the run for the living. Its hooks are called after the tracker's.
class PhylogenyRows {
  public:
    PhylogenyRows(std::FILE* file, const lineage::Tracker& lineage)
        : file_(file), lineage_(lineage) {}

    void contest_seeded();
    void born(std::int16_t k);
    void died(std::int16_t slot);
    // The organisms living when the run ends, in id order.
    void run_ended();

  private:
    // The previous contest's living leave when the next one is seeded, at its first frame.
    void write_living(std::int64_t destruction_time);

    std::FILE* file_;
    const lineage::Tracker& lineage_;
    std::optional<lineage::Life> living_[max_slot_count]; // as the tracker named them
};

} // namespace lab
