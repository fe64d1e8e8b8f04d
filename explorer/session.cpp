#include "explorer/session.h"

#include <algorithm>

namespace explorer {

namespace {
// How often the survivor screen's countdown is redrawn.
constexpr double countdown_tick_ms = 250;
} // namespace

void PacedBackend::wait(const platform::Screen& screen, bool screen_changed,
                        std::uint32_t milliseconds) {
    const HoldKind kind = model_.take_frame_ended() ? HoldKind::frame : HoldKind::survivor;
    if (kind == HoldKind::survivor) {
        model_.survivor_screen_begins();
    }
    double now = view_.now_ms();
    pacing_.begin_hold(kind, milliseconds, now);
    // The panel follows every frame, even when the picture is unchanged.
    bool dirty = true;
    (void)screen_changed;
    for (;;) {
        const bool flat_out = !pacing_.paused() &&
                              (pacing_.speed() == Pacing::fastest || pacing_.running_to_contest());
        const bool show =
            dirty && (!flat_out || now - last_present_ms_ >= Pacing::fastest_present_interval_ms);
        if (show) {
            view_.present(screen);
            last_present_ms_ = now;
            dirty = false;
        }
        // Flat out, input is read only when the picture is shown, so as not to slow the frames;
        // a command still takes effect within a sixtieth of a second.
        if (!flat_out || show) {
            dirty |= view_.handle_input(0);
            now = view_.now_ms();
        }
        const std::optional<double> left = pacing_.remaining(now);
        if (left && *left <= 0) {
            break;
        }
        double timeout = left ? *left : -1;
        if (kind == HoldKind::survivor && left) {
            // The countdown runs: show it going down. Paused, it stands still.
            timeout = std::min(timeout, countdown_tick_ms);
            dirty = true;
        }
        dirty |= view_.handle_input(timeout);
        now = view_.now_ms();
    }
    pacing_.end_hold();
}

RunEnd run_once(Model& model, Pacing& pacing, View& view, std::uint16_t seed,
                platform::Context& context, const rules& variant) {
    model.reset(variant.slots);
    pacing.start_run();
    PacedBackend backend(model, pacing, view, seed);
    context = platform::Context{};
    context.backend = &backend;
    {
        platform::ContextBinding binding(context);
        run_simulation(model.observer(), variant);
    }
    context.backend = nullptr;
    return pacing.run_end();
}

} // namespace explorer
