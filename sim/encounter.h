#pragma once

#include "sim/simulation.h"

#include <cstdint>

// Where every slot of the table is, laid out for the box tests of a pass, which read all slots
// side by side. A frame keeps one beside the table and takes it afresh wherever the table's
// positions, sizes or existence change.
struct partner_rows {
    static constexpr int width = max_slot_count; // the largest table, in whole vectors
    std::int16_t x[width];
    std::int16_t y[width];
    std::int16_t size[width];
    std::uint64_t living; // bit j is set while slot j's exist is not 0
};

static_assert(slot_count <= partner_rows::width && max_slot_count <= 64);

// The partner rows kept from one frame to the next by whoever runs frames one after another
// with nothing changing the table in between: at a frame's end they already hold what copying
// the table would give (every move, birth, bounce and death has updated its slot's row). A new
// contest clears `current`; whoever changes the table from outside (a restore) must too.
struct kept_rows {
    partner_rows rows;
    bool current = false;
};

// Where a frame reads its rules: the program's own, known when compiling, so that they cost
// what written-out numbers do, or a variant's, read as the frame runs.
struct faithful_source {
    static constexpr const rules& get() { return faithful_rules; }
};
struct variant_source {
    const rules* variant;
    const rules& get() const { return *variant; }
};

// Copies every slot of the table, or one slot, into the rows.
void take_rows(partner_rows& rows, const organism* aaa);
void take_row(partner_rows& rows, const organism* aaa, std::int16_t slot);
template <class Source> void take_rows(partner_rows& rows, const organism* aaa, Source source);

// Everything between organism i and every other living organism, in slot order: flight, fights
// and matings with their litters. Runs right after i's organism step, with rows that hold the
// table as it is but for i's own row, which may still hold where i was before its step; the
// pass takes that row itself and keeps the rows up to date.
void encounter(organism* aaa, std::int16_t i, partner_rows& rows,
               const simulation_observer* observer);
template <class Source>
void encounter(organism* aaa, std::int16_t i, partner_rows& rows,
               const simulation_observer* observer, Source source);

// The same pass on a table that nobody keeps rows for.
void encounter(organism* aaa, std::int16_t i, const simulation_observer* observer);
