#pragma once

#include "platform/context.h"

#include <cstddef>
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

// Calls of random in a row, random(n[0]) first, with their results and their calls as the
// observer sees them, in order. The generator steps are taken from the state side by side, each
// by a multiplier and increment of its own, rather than each waiting for the one before; only
// for draws with nothing anyone sees between them.
template <std::size_t Count> struct draws { std::int16_t value[Count]; };

template <std::size_t Count>
[[gnu::always_inline]] inline draws<Count> random_each(const std::int16_t (&n)[Count]) {
    // Step k + 1 from the state: a^(k+1) s + c (a^k + ... + 1), modulo 2^32 as the steps are.
    struct steps {
        std::uint32_t multiplier[Count];
        std::uint32_t increment[Count];
    };
    constexpr steps ahead = [] {
        steps table{};
        std::uint32_t multiplier = 1;
        std::uint32_t increment = 0;
        for (std::size_t k = 0; k < Count; ++k) {
            multiplier *= 1103515245u;
            increment = increment * 1103515245u + 12345u;
            table.multiplier[k] = multiplier;
            table.increment[k] = increment;
        }
        return table;
    }();
    Context& context = current_context();
    const std::uint32_t state = context.generator_state;
    draws<Count> result;
    for (std::size_t k = 0; k < Count; ++k) {
        const auto r = static_cast<std::int32_t>(
            ((ahead.multiplier[k] * state + ahead.increment[k]) / 65536u) % 32768u);
        result.value[k] = static_cast<std::int16_t>(r * n[k] / 32768);
    }
    context.generator_state = ahead.multiplier[Count - 1] * state + ahead.increment[Count - 1];
    if (context.observer != nullptr) {
        for (std::size_t k = 0; k < Count; ++k) {
            notify(context, CallKind::random, n[k], result.value[k]);
        }
    }
    return result;
}

// Four calls of random(n) in a row.
using four_draws = draws<4>;

[[gnu::always_inline]] inline four_draws random_four(std::int16_t n) {
    return random_each<4>({n, n, n, n});
}

// Seeds with the current time in seconds, reduced to its low 16 bits.
void randomize();

} // namespace platform
