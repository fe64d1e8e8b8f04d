/*
 * Copies the organism table into the rows that the box tests read, and runs one organism's
 * encounters against them. The work on a single slot and the pass itself are handed to
 * encounter_pass with the box test picked at startup. Rows must be filled before a pass, which
 * then updates them as organisms die, are born or bounce.
 */
#include "sim/encounter.h"

#include "sim/encounter_pass.h"

namespace {
// Outside the frame loops: the way chosen when the program starts, called through its pointers.
struct chosen_way {
    static box_bits test(const partner_rows& rows, const box_query& q) {
        return widest_box_test.test(rows, q);
    }
    static void store(partner_rows& rows, std::int16_t slot, std::int16_t x, std::int16_t y,
                      std::int16_t size) {
        widest_box_test.store(rows, slot, x, y, size);
    }
};
} // namespace

template <class Source> void take_rows(partner_rows& rows, const organism* aaa, Source source) {
    const rules& r = source.get();
    std::uint64_t living = 0;
    for (std::int16_t slot = 0; slot < r.slots; ++slot) {
        rows.x[slot] = aaa[slot].getx();
        rows.y[slot] = aaa[slot].gety();
        rows.size[slot] = aaa[slot].getsize();
        // The 1 is widened to 64 bits before the shift, since a variant's slot may lie beyond bit
        // 31.
        living |= std::uint64_t{aaa[slot].getexist() != 0 ? 1u : 0u} << slot;
    }
    // Lanes past the table, up to the end of its last block, are never living, but the box
    // tests read them.
    const int lanes = (r.slots + box_block_slots - 1) / box_block_slots * box_block_slots;
    // With 30 slots and blocks of, say, 8, lanes is 37 / 8 * 8 = 32, so lanes 30 and 31 are
    // zeroed.
    for (int lane = r.slots; lane < lanes; ++lane) {
        rows.x[lane] = 0;
        rows.y[lane] = 0;
        rows.size[lane] = 0;
    }
    rows.living = living;
}

void take_row(partner_rows& rows, const organism* aaa, std::int16_t slot) {
    encounter_pass::take_row<chosen_way>(rows, aaa, slot);
}

template <class Source>
void encounter(organism* aaa, std::int16_t i, partner_rows& rows,
               const simulation_observer* observer, Source source) {
    encounter_pass::encounter<chosen_way>(aaa, i, rows, observer, source);
}

// The template bodies are in this file, so callers elsewhere link to these instantiations; another
// source type needs its own.
template void take_rows(partner_rows&, const organism*, faithful_source);
template void take_rows(partner_rows&, const organism*, variant_source);
template void encounter(organism*, std::int16_t, partner_rows&, const simulation_observer*,
                        faithful_source);
template void encounter(organism*, std::int16_t, partner_rows&, const simulation_observer*,
                        variant_source);

void take_rows(partner_rows& rows, const organism* aaa) {
    take_rows(rows, aaa, faithful_source{});
}

void encounter(organism* aaa, std::int16_t i, partner_rows& rows,
               const simulation_observer* observer) {
    encounter(aaa, i, rows, observer, faithful_source{});
}

void encounter(organism* aaa, std::int16_t i, const simulation_observer* observer) {
    partner_rows rows;
    // The local rows start uninitialised, so this must come before the pass reads living.
    take_rows(rows, aaa);
    encounter(aaa, i, rows, observer);
}
