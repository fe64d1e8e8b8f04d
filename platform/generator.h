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
[[gnu::always_inline]] inline std::int16_t random(std::int16_t n) {
    Context& context = current_context();
    const std::int32_t product = std::int32_t{next_rand(context.generator_state)} * n;
    const auto result = static_cast<std::int16_t>(product / 32768);
    notify(context, CallKind::random, n, result);
    return result;
}

// Four calls of random(n) in a row, with their results and their calls as the observer sees
// them, in order. The four generator steps are taken from the state side by side, each by a
// multiplier and increment of its own, rather than each waiting for the one before.
struct four_draws {
    std::int16_t value[4];
};

[[gnu::always_inline]] inline four_draws random_four(std::int16_t n) {
    // Step k from the state: a^k s + c (a^(k-1) + ... + 1), modulo 2^32 as the steps are.
    constexpr std::uint32_t a = 1103515245u;
    constexpr std::uint32_t c = 12345u;
    constexpr std::uint32_t multiplier[4] = {a, a * a, a * a * a, a * a * a * a};
    constexpr std::uint32_t increment[4] = {c, a * c + c, a * (a * c + c) + c,
                                            a * (a * (a * c + c) + c) + c};
    Context& context = current_context();
    const std::uint32_t state = context.generator_state;
    four_draws draws;
    for (int k = 0; k < 4; ++k) {
        const auto r =
            static_cast<std::int32_t>(((multiplier[k] * state + increment[k]) / 65536u) % 32768u);
        draws.value[k] = static_cast<std::int16_t>(r * n / 32768);
    }
    context.generator_state = multiplier[3] * state + increment[3];
    if (context.observer != nullptr) {
        for (const std::int16_t value : draws.value) {
            notify(context, CallKind::random, n, value);
        }
    }
    return draws;
}

// Seeds with the current time in seconds, reduced to its low 16 bits.
void randomize();

} // namespace platform
