#include "explorer/session.h"

#include "platform/graphics.h"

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
    // Flat out, a frame's hold only shows the picture and reads input when their time has
    // come: the clock is read every so many frames, about as often as clock_step_ms, not at
    // every frame. Nothing else changes the pacing between two holds that read input.
    if (kind == HoldKind::frame && pacing_.flat_out() && frames_unclocked_ > 0) {
        --frames_unclocked_;
        ++frames_since_clock_;
        return;
    }
    // The panel follows every frame, even when the picture is unchanged.
    (void)screen_changed;
    hold(kind, screen, milliseconds);
}

void PacedBackend::hold_frame(const platform::Screen& screen) {
    constexpr std::uint32_t frame_pause_ms = 30;
    hold(HoldKind::frame, screen, frame_pause_ms);
}

void PacedBackend::hold(HoldKind kind, const platform::Screen& screen, std::uint32_t milliseconds) {
    double now = view_.now_ms();
    if (kind == HoldKind::frame && pacing_.flat_out()) {
        // The frames to let by before the clock is read again, from the pace of those since
        // it was read last; at most a fixed number, so that a slow stretch shows little later.
        const double since = now - last_clock_ms_;
        const double per_ms = since > 0 ? static_cast<double>(frames_since_clock_ + 1) / since : 0;
        frames_unclocked_ =
            static_cast<int>(std::min(per_ms * clock_step_ms, double{most_frames_unclocked}));
    } else {
        frames_unclocked_ = 0;
    }
    last_clock_ms_ = now;
    frames_since_clock_ = 0;
    pacing_.begin_hold(kind, milliseconds, now);
    bool dirty = true;
    for (;;) {
        const bool flat_out = pacing_.flat_out();
        const bool show =
            dirty && (!flat_out || now - last_present_ms_ >= Pacing::fastest_present_interval_ms);
        if (show) {
            view_.present(screen);
            last_present_ms_ = now;
            dirty = false;
        }
        // Flat out, input is read only now and then, so as not to slow the frames; a command
        // still takes effect within a sixtieth of a second.
        if (!flat_out || show || now - last_input_ms_ >= Pacing::fastest_input_interval_ms) {
            dirty |= view_.handle_input(0);
            now = view_.now_ms();
            last_input_ms_ = now;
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
    Moments moments(model, desktop_checkpoint_budget);
    return run_once(moments, pacing, view, seed, context, 0, variant);
}

RunEnd run_once(Moments& moments, Pacing& pacing, View& view, std::uint16_t seed,
                platform::Context& context, std::int64_t start_frame, const rules& variant) {
    pacing.start_run();
    PacedBackend backend(moments.model(), pacing, view, seed);
    context = platform::Context{};
    context.backend = &backend;
    moments.start(seed, context, variant);
    if (start_frame > 0) {
        pacing.seek(start_frame);
    }
    // The frame loop of run_simulation, pass by pass, so that a seek can come between frames.
    for (;;) {
        if (const std::optional<std::int64_t> frame = pacing.take_seek()) {
            moments.seek(*frame);
            // Bound as during the frames' own waits, which views may rely on.
            platform::ContextBinding binding(context);
            backend.hold_frame(context.screen);
        } else if (moments.run_pass()) {
            break;
        }
        if (pacing.run_end() != RunEnd::none) {
            break;
        }
    }
    {
        platform::ContextBinding binding(context);
        platform::closegraph();
    }
    context.backend = nullptr;
    return pacing.run_end();
}

} // namespace explorer
