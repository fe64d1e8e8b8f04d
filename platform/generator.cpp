#include "platform/generator.h"

#include "platform/console.h"
#include "platform/context.h"

namespace platform {

int next_rand(std::uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state / 65536u) % 32768u);
}

void srand(std::uint32_t seed) {
    Context& context = current_context();
    notify(context, CallKind::srand, static_cast<std::int32_t>(seed));
    context.generator_state = seed;
}

int rand() {
    return next_rand(current_context().generator_state);
}

std::int16_t random(std::int16_t n) {
    Context& context = current_context();
    const std::int32_t product = std::int32_t{next_rand(context.generator_state)} * n;
    const auto result = static_cast<std::int16_t>(product / 32768);
    notify(context, CallKind::random, n, result);
    return result;
}

void randomize() {
    srand(static_cast<std::uint32_t>(time() & 0xFFFF));
}

} // namespace platform
