#pragma once

#include "lineage/lineage.h"

#include <cstdint>
#include <cstdio>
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

} // namespace lab
