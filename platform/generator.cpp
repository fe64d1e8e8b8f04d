/*
 * Seeds and steps the bound context's generator; randomize goes through srand, so an observer sees
 * its seed, whereas rand goes unreported.
 */
#include "platform/generator.h"

#include "platform/console.h"
#include "platform/context.h"

namespace platform {

void srand(std::uint32_t seed) {
    Context& context = current_context();
    notify(context, CallKind::srand, static_cast<std::int32_t>(seed));
    context.generator_state = seed;
}

int rand() {
    return next_rand(current_context().generator_state);
}

void randomize() {
    srand(static_cast<std::uint32_t>(time() & 0xFFFF));
}

} // namespace platform
