#pragma once

// What a move does besides drawing, in a header: the figure's own moves use it, and a frame loop
// that nobody sees takes it in whole instead of calling a move that would draw nothing.

#include "organism/organism.h"
#include "organism/wrap16.h"

#include "platform/generator.h"

#include <cstdint>

namespace motion {

// One draw of ten: 0 and 1 push the horizontal component by +3 and -3, 2 and 3 the vertical
// one, the rest leave both; by table, as a branch on a random number is mispredicted often.
[[gnu::always_inline]] inline void nudge(std::int16_t& xchange, std::int16_t& ychange) {
    static constexpr std::int8_t push_x[10] = {3, -3, 0, 0, 0, 0, 0, 0, 0, 0};
    static constexpr std::int8_t push_y[10] = {0, 0, 3, -3, 0, 0, 0, 0, 0, 0};
    const std::int16_t draw = platform::random(10);
    xchange = wrap16(xchange + push_x[draw]);
    ychange = wrap16(ychange + push_y[draw]);
}

// The program's speed limit, known when compiling; a variant's is read as the frame runs.
struct program_limits {
    static constexpr std::int16_t threshold = 18;
    static constexpr std::int16_t limit = 21;
};
struct variant_limits {
    std::int16_t threshold;
    std::int16_t limit;
};

// A component beyond the threshold is replaced by the limit, three further out.
template <class Limits> [[gnu::always_inline]] inline void limit_speed(organism& o, Limits limits) {
    const std::int16_t threshold = wrap16(limits.threshold - o.size);
    const std::int16_t limit = wrap16(limits.limit - o.size);
    // Selects rather than branches; each second test reads what the first one left.
    o.xchange = o.xchange > threshold ? limit : o.xchange;
    o.xchange = o.xchange < wrap16(-threshold) ? wrap16(-limit) : o.xchange;
    o.ychange = o.ychange > threshold ? limit : o.ychange;
    o.ychange = o.ychange < wrap16(-threshold) ? wrap16(-limit) : o.ychange;
}

// A move with nothing to draw: the step, the nudge and the speed limit.
template <class Limits> [[gnu::always_inline]] inline void move_unseen(organism& o, Limits limits) {
    o.x = wrap16(o.x + o.xchange);
    o.y = wrap16(o.y + o.ychange);
    nudge(o.xchange, o.ychange);
    limit_speed(o, limits);
}

// A bounce without its erasing: the centre reflected on one axis, that component reversed.
[[gnu::always_inline]] inline void reflect_x(organism& o) {
    o.x = wrap16(o.x - 2 * o.xchange);
    o.xchange = wrap16(o.xchange - 2 * o.xchange);
}

[[gnu::always_inline]] inline void reflect_y(organism& o) {
    o.y = wrap16(o.y - 2 * o.ychange);
    o.ychange = wrap16(o.ychange - 2 * o.ychange);
}

} // namespace motion
