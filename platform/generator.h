#pragma once

#include <cstdint>

// The pseudo-random generator: the portable example generator of the ISO C standard, so that a
// seed gives the same sequence on every machine and compiler. Its state is the bound context's.
namespace platform {

inline constexpr int rand_max = 32767;

void srand(std::uint32_t seed);

// The next value, 0 to 32767.
int rand();

// (r * n) / 32768 with r = rand(), as a 32-bit product truncated toward zero: 0 to n - 1 for
// n >= 1, 0 for n = 0 and n = 1, n + 1 to 0 for negative n. One draw per call.
std::int16_t random(std::int16_t n);

// Seeds with the current time in seconds, reduced to its low 16 bits.
void randomize();

// The pure step behind rand(), for tests and tools: advances `state` and returns the value.
int next_rand(std::uint32_t& state);

} // namespace platform
