#pragma once

#include "sim/encounter.h"

#include <cstdint>
#include <span>

// The bits of the slots whose sight box, and whose contact box, hold i's centre. Each box is
// the square of half-width size(i) + size(j) + margin around j's centre, tested with strict
// comparisons; all four are made for every slot, which decides the same as stopping at the first
// that fails, as they change nothing. Every sum wraps at 16 bits as the organisms' fields do.
struct box_bits {
    std::uint64_t sight;
    std::uint64_t contact;
};

// Whose boxes are tested: i's centre and size, the two margins, and the candidate slots among
// the first `slots`; only candidates' bits are ever set.
struct box_query {
    std::int16_t x;
    std::int16_t y;
    std::int16_t size;
    std::int16_t sight_margin;
    std::int16_t contact_margin;
    std::int16_t slots;
    std::uint64_t candidates;
};

// Slots are tested in blocks of up to this many: the rows' lanes past the table's last slot up to
// a whole block must hold numbers (any), as they are loaded and left out.
inline constexpr int box_block_slots = 32;

using box_test = box_bits (*)(const partner_rows& rows, const box_query& query);

// Puts one slot's centre and size into the rows. Each way of testing has its own, which writes
// the rows in the widths its test reads them in: a wide load of a row just written by a narrow
// store waits for that store to reach the cache, and the next pass's test follows the last
// store soon.
using row_store = void (*)(partner_rows& rows, std::int16_t slot, std::int16_t x, std::int16_t y,
                           std::int16_t size);

struct named_box_test {
    const char* name;
    box_test test;
    row_store store;
};

// Every way of testing the boxes that this processor can run, the portable one first; all give
// the same bits and leave the same rows.
std::span<const named_box_test> box_tests_here();

// The one in the widest registers this processor has, chosen once, when the program starts.
extern const named_box_test widest_box_test;
