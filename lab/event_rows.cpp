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
    if (life == nullptr || life->living() ||
        std::find(deaths_written_.begin(), deaths_written_.end(), life->id) !=
            deaths_written_.end()) {
        return;
    }
    deaths_written_.push_back(life->id);
    write_event_row(file_, LifeEvent::death, life->died_frame, *life);
}

} // namespace lab
