/*
 * Passes keyboard, waiting and clock calls to the bound context's backend, and works without one:
 * no key is waiting, waits return at once and the time is 0. Calls other than time are reported to
 * the observer.
 */
#include "platform/console.h"

#include "platform/context.h"

namespace platform {

std::int16_t kbhit() {
    Context& context = current_context();
    const std::int16_t waiting =
        (context.backend != nullptr && context.backend->key_waiting()) ? 1 : 0;
    // Reported only now, since the logged value is the backend's answer.
    notify(context, CallKind::kbhit, waiting);
    return waiting;
}

namespace {
void wait_milliseconds(Context& context, std::uint32_t milliseconds) {
    if (context.backend != nullptr) {
        context.backend->wait(context.screen, context.screen_changed, milliseconds);
    }
    // Cleared even with no backend, so the flag covers only what follows this wait.
    context.screen_changed = false;
}
} // namespace

void delay(std::uint16_t milliseconds) {
    Context& context = current_context();
    notify(context, CallKind::delay, milliseconds);
    wait_milliseconds(context, milliseconds);
}

void sleep(std::uint16_t seconds) {
    Context& context = current_context();
    notify(context, CallKind::sleep, seconds);
    wait_milliseconds(context, std::uint32_t{seconds} * 1000u);
}

std::int64_t time() {
    Context& context = current_context();
    return context.backend != nullptr ? context.backend->seconds_now() : 0;
}

} // namespace platform
