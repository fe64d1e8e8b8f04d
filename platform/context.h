#pragma once

#include "platform/backend.h"
#include "platform/call_observer.h"
#include "platform/screen.h"

#include <cstdint>

namespace platform {

// Everything one run of the program owns on the platform side: its screen, drawing colour,
// generator, backend and observer. The graphics, console and generator calls act on the context
// bound to the calling thread, so runs on different threads never share state.
struct Context {
    Screen screen{};
    std::uint8_t current_color = 15;
    bool graphics_ready = false;
    bool screen_changed = false;
    // Off for runs that only need the simulation's state: drawing calls then skip the pixels.
    bool draw_pixels = true;
    std::uint32_t generator_state = 1;
    Backend* backend = nullptr;
    CallObserver* observer = nullptr;
};

// Binds a context to the calling thread for this object's lifetime, restoring the previous one.
class ContextBinding {
  public:
    explicit ContextBinding(Context& context);
    ~ContextBinding();
    ContextBinding(const ContextBinding&) = delete;
    ContextBinding& operator=(const ContextBinding&) = delete;

  private:
    Context* previous_;
};

// The binding of the calling thread, read inline by every call: a frame makes hundreds of them.
inline constinit thread_local Context* bound_context = nullptr;

// Says that a platform function was called with no context bound, a programming error; aborts.
[[noreturn]] void no_context_bound();

// The context bound to the calling thread. Calling a platform function with none bound is a
// programming error and aborts.
[[gnu::always_inline]] inline Context& current_context() {
    if (bound_context == nullptr) [[unlikely]] {
        no_context_bound();
    }
    return *bound_context;
}

// True when a call observer is attached: every call must then be made, in its order.
[[gnu::always_inline]] inline bool calls_watched() {
    return current_context().observer != nullptr;
}

inline void notify(Context& context, CallKind kind, std::int32_t a = 0, std::int32_t b = 0,
                   std::int32_t c = 0, std::int32_t d = 0, const char* text = nullptr) {
    if (context.observer != nullptr) {
        context.observer->on_call(Call{kind, {a, b, c, d}, text});
    }
}

} // namespace platform
