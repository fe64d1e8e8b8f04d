#include "sim/simulation.h"

#include "platform/browser_backend.h"
#include "platform/context.h"

#include <emscripten.h>

#include <cstdint>

namespace {

// Test-only: a page test sets `window.organismsTestHooks = {stopAtFrame: N}` before the page's
// scripts run; the run then freezes after frame N's organism loop, showing the same picture as
// `organisms-lab run --frames N --png`. Nothing in the address or on the page sets it.
EM_JS(int, js_test_stop_frame, (), {
    var hooks = window.organismsTestHooks;
    return hooks && hooks.stopAtFrame > 0 ? hooks.stopAtFrame | 0 : 0;
});

EM_JS(void, js_report_test_stop, (int frame),
      { window.organismsTestHooks.stoppedAtFrame = frame; });

struct TestStop {
    platform::BrowserBackend* backend;
    platform::Context* context;
    std::int64_t stop_frame;
    std::int64_t frame = 0;
};

void on_frame_done(void* user, const organism*) {
    auto& stop = *static_cast<TestStop*>(user);
    if (++stop.frame != stop.stop_frame) {
        return;
    }
    stop.backend->wait(stop.context->screen, true, 0);
    js_report_test_stop(static_cast<int>(stop.frame));
    for (;;) {
        stop.backend->wait(stop.context->screen, false, 60000);
    }
}

} // namespace

// The page's program: the desktop program with the page for its screen, keyboard and clock.
int main() {
    platform::BrowserBackend backend;
    platform::Context context;
    context.backend = &backend;
    platform::ContextBinding binding(context);

    TestStop stop{&backend, &context, js_test_stop_frame()};
    simulation_observer observer;
    observer.user = &stop;
    observer.frame_done = on_frame_done;
    run_simulation(stop.stop_frame > 0 ? &observer : nullptr);
    return 0;
}
