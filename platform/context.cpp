#include "platform/context.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
thread_local Context* bound_context = nullptr;
}

ContextBinding::ContextBinding(Context& context) : previous_(bound_context) {
    bound_context = &context;
}

ContextBinding::~ContextBinding() {
    bound_context = previous_;
}

Context& current_context() {
    if (bound_context == nullptr) {
        std::fputs("organisms: platform call with no context bound\n", stderr);
        std::abort();
    }
    return *bound_context;
}

} // namespace platform
