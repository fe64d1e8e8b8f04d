#pragma once

#include "platform/context.h"

#include <cstdint>

// The pseudo-random generator: the portable example generator of the ISO C standard, so that a
// seed gives the same sequence on every machine and compiler. Its state is the bound context's.
namespace platform {

inline constexpr int rand_max = 32767;

void srand(std::uint32_t seed);

// The next value, 0 to 32767.
int rand();

// The pure step behind rand(), for tests and tools: advances `state` and returns the value.
inline int next_rand(std::uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
}

// (r * n) / 32768 with r = rand(), as a 32-bit product truncated toward zero: 0 to n - 1 for
// n >= 1, 0 for n = 0 and n = 1, n + 1 to 0 for negative n. One draw per call. Inline: a frame
// draws a few hundred times.
inline std::int16_t random(std::int16_t n) {
    Context& context = current_context();
    const std::int32_t product = std::int32_t{next_rand(context.generator_state)} * n;
    const auto result = static_cast<std::int16_t>(product / 32768);
    notify(context, CallKind::random, n, result);
    return result;
}

// Seeds with the current time in seconds, reduced to its low 16 bits.
void randomize();

} // namespace platform
