#pragma once

#include "organism/organism.h"

#include <cstdint>

namespace lab {

// The slots whose occupant is fertile once the next frame's countdown has run: fertile already,
// or its infertile period run out. Every slot is looked at, in a loop without branches whose
// steps do not wait on each other: cheaper than a walk over the set bits of a mask.
inline std::uint64_t fertile_after_countdown(const organism* aaa, int slots) {
    std::uint64_t mask = 0;
    for (int slot = 0; slot < slots; ++slot) {
        const bool fertile = (aaa[slot].fertile == 1) | (aaa[slot].turns < 1);
        mask |= std::uint64_t{fertile} << slot;
    }
    return mask;
}

} // namespace lab
