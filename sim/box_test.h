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
// the first `slots` (the others' bits are left 0 or may be set, as the caller masks them).
struct box_query {
    std::int16_t x;
    std::int16_t y;
    std::int16_t size;
    std::int16_t sight_margin;
    std::int16_t contact_margin;
    std::int16_t slots;
    std::uint64_t candidates;
};

// Slots are tested in blocks of this many: the rows' lanes past the table's last slot up to a
// whole block must hold numbers (any), as they are tested and left out.
inline constexpr int box_block_slots = 16;

using box_test = box_bits (*)(const partner_rows& rows, const box_query& query);

struct named_box_test {
    const char* name;
    box_test test;
};

// Every way of testing the boxes that this processor can run, the portable one first; all give
// the same bits.
std::span<const named_box_test> box_tests_here();

// The one in the widest registers this processor has, chosen once, when the program starts.
extern const box_test widest_box_test;
