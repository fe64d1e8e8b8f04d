/*
 * Keeps the calling thread's context pointer; bindings nest, each restoring the one before, so
 * they must end in reverse order.
 */
#include "platform/context.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

ContextBinding::ContextBinding(Context& context) : previous_(bound_context) {
    bound_context = &context;
}

ContextBinding::~ContextBinding() {
    bound_context = previous_;
}

void no_context_bound() {
    std::fputs("organisms: platform call with no context bound\n", stderr);
    std::abort();
}

} // namespace platform
