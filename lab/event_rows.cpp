/*
 * Turns each reported event into CSV rows by looking the slot up in the tracker. EventRows writes
 * straight away and remembers only the ids of deaths already written. PhylogenyRows copies each
 * founder and child into living_ by slot, and the copy stays there until its row is written at a
 * death, a seeding or the end of the run.
 */
#include "lab/event_rows.h"

#include "lab/csv_tables.h"
#include "sim/simulation.h"

#include <algorithm>

namespace lab {

void EventRows::contest_seeded() {
    for (std::int16_t slot = 0; slot < lineage_.slots(); ++slot) {
        if (const lineage::Life* founder = lineage_.living_in(slot); founder != nullptr) {
            write_event_row(file_, LifeEvent::founder, founder->born_frame, *founder);
        }
    }
}

void EventRows::born(std::int16_t k) {
    if (const lineage::Life* child = lineage_.occupant(k); child != nullptr) {
        write_event_row(file_, LifeEvent::birth, child->born_frame, *child);
    }
}

void EventRows::died(std::int16_t slot) {
    const lineage::Life* life = lineage_.occupant(slot);
    // An organism killed twice in a frame is found here by its id the second time. The list must
    // last until frame_done.
    if (life == nullptr || life->living() ||
        std::find(deaths_written_.begin(), deaths_written_.end(), life->id) !=
            deaths_written_.end()) {
        return;
    }
    deaths_written_.push_back(life->id);
    write_event_row(file_, LifeEvent::death, life->died_frame, *life);
}

void PhylogenyRows::contest_seeded() {
    // This goes first, because the loop below overwrites the slots that still hold the previous
    // contest's survivors.
    write_living(lineage_.contest_first_frame());
    for (std::int16_t slot = 0; slot < lineage_.slots(); ++slot) {
        if (const lineage::Life* founder = lineage_.living_in(slot); founder != nullptr) {
            living_[slot] = *founder;
        }
    }
}

void PhylogenyRows::born(std::int16_t k) {
    if (const lineage::Life* child = lineage_.occupant(k); child != nullptr) {
        living_[k] = *child;
    }
}

void PhylogenyRows::died(std::int16_t slot) {
    // A second death of the same organism finds its slot already cleared.
    const lineage::Life* life = lineage_.occupant(slot);
    // The ids must match, so that a row is written only for the organism recorded in this slot.
    if (life == nullptr || life->living() || !living_[slot] || living_[slot]->id != life->id) {
        return;
    }
    write_phylogeny_row(file_, *life, life->died_frame);
    living_[slot].reset();
}

void PhylogenyRows::run_ended() {
    write_living(lineage::no_id);
}

void PhylogenyRows::write_living(std::int64_t destruction_time) {
    std::vector<const lineage::Life*> living;
    for (const auto& life : living_) {
        if (life) {
            living.push_back(&*life);
        }
    }
    // Slot order need not be id order.
    std::sort(living.begin(), living.end(),
              [](const lineage::Life* a, const lineage::Life* b) { return a->id < b->id; });
    for (const lineage::Life* life : living) {
        write_phylogeny_row(file_, *life, destruction_time);
    }
    // Cleared only now, since the sorted pointers point into living_.
    for (auto& life : living_) {
        life.reset();
    }
}

} // namespace lab
