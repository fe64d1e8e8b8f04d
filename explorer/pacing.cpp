/*
 * Decides how long each wait between frames lasts, as a small state machine fed with clock
 * readings. Commands mostly just set flags and counters; a hold then acts on them. The driver
 * calls begin_hold(), polls remaining() until it returns 0, then calls end_hold(), which carries
 * any overrun into the next frame's hold.
 */
#include "explorer/pacing.h"

#include <algorithm>

namespace explorer {

namespace {
constexpr const char* speed_names[Pacing::speed_count] = {"1/4x", "1/2x", "1x",  "2x",
                                                          "4x",   "8x",   "16x", "max"};
// The last entry is no divisor: hold_length_ms() returns 0 at that speed before it would divide.
constexpr double speed_factors[Pacing::speed_count] = {0.25, 0.5, 1, 2, 4, 8, 16, 0};
} // namespace

Pacing::Pacing(int speed, bool paused) : speed_(std::clamp(speed, 0, fastest)), paused_(paused) {}

const char* Pacing::speed_name(int speed) {
    return speed_names[std::clamp(speed, 0, fastest)];
}

double Pacing::speed_factor(int speed) {
    return speed_factors[std::clamp(speed, 0, fastest)];
}

void Pacing::toggle_pause() {
    set_paused(!paused_);
}

void Pacing::set_paused(bool paused) {
    paused_ = paused;
    carried_ms_ = 0;
    steps_pending_ = 0;
    running_to_contest_ = false;
}

// Pausing first means that once the pending steps are used up, the next hold waits.
void Pacing::step() {
    paused_ = true;
    carried_ms_ = 0;
    ++steps_pending_;
    running_to_contest_ = false;
}

void Pacing::slower() {
    set_speed(speed_ - 1);
}

void Pacing::faster() {
    set_speed(speed_ + 1);
}

void Pacing::set_speed(int speed) {
    speed_ = std::clamp(speed, 0, fastest);
    carried_ms_ = 0;
}

void Pacing::next_contest() {
    // Given again on the way, it is called off: the run goes on at its speed.
    if (running_to_contest_) {
        running_to_contest_ = false;
        return;
    }
    paused_ = false;
    steps_pending_ = 0;
    running_to_contest_ = true;
}

void Pacing::skip() {
    if (in_survivor_screen()) {
        skip_pending_ = true;
    }
}

// Pausing also drops pending steps and a run to the contest. The frame stays stored until
// take_seek(), and a later seek replaces it.
void Pacing::seek(std::int64_t frame) {
    set_paused(true);
    seek_frame_ = frame < 0 ? 0 : frame;
}

std::optional<std::int64_t> Pacing::take_seek() {
    const std::optional<std::int64_t> frame = seek_frame_;
    seek_frame_.reset();
    return frame;
}

void Pacing::quit() {
    run_end_ = RunEnd::quit;
}

void Pacing::new_run(std::optional<std::uint16_t> seed) {
    run_end_ = RunEnd::new_run;
    next_seed_ = seed;
}

// This clears next_seed_, so the seed must be read beforehand.
void Pacing::start_run() {
    run_end_ = RunEnd::none;
    carried_ms_ = 0;
    next_seed_.reset();
    seek_frame_.reset();
    holding_ = false;
    steps_pending_ = 0;
    skip_pending_ = false;
    running_to_contest_ = false;
}

// Worked out afresh at each call, so a new speed also applies to the hold in progress: 100 ms
// requested lasts 25 ms at 4x.
double Pacing::hold_length_ms() const {
    if (kind_ == HoldKind::survivor && running_to_contest_) {
        return requested_ms_;
    }
    if (running_to_contest_ || speed_ == fastest) {
        return 0;
    }
    return requested_ms_ / speed_factors[speed_];
}

double Pacing::survivor_seconds_left() const {
    if (!in_survivor_screen()) {
        return 0;
    }
    return std::max(0.0, hold_length_ms() - elapsed_ms_) / 1000.0;
}

void Pacing::begin_hold(HoldKind kind, std::uint32_t requested_ms, double now_ms) {
    holding_ = true;
    kind_ = kind;
    requested_ms_ = requested_ms;
    elapsed_ms_ = kind == HoldKind::frame ? carried_ms_ : 0;
    carried_ms_ = 0;
    last_tick_ms_ = now_ms;
    paused_at_last_tick_ = paused_;
    skip_pending_ = false;
}

// Time is added before the commands are looked at, and the order of the checks matters: ending the
// run uses up no step, and each step ends one hold, even when paused.
std::optional<double> Pacing::remaining(double now_ms) {
    if (!paused_at_last_tick_) {
        elapsed_ms_ += std::max(0.0, now_ms - last_tick_ms_);
    }
    last_tick_ms_ = now_ms;
    paused_at_last_tick_ = paused_;
    if (run_end_ != RunEnd::none) {
        return 0.0;
    }
    if (steps_pending_ > 0) {
        --steps_pending_;
        return 0.0;
    }
    // The hold ends so that the frames can go to the moment asked for.
    if (seek_frame_) {
        return 0.0;
    }
    if (kind_ == HoldKind::survivor && skip_pending_) {
        return 0.0;
    }
    if (paused_) {
        return std::nullopt;
    }
    return std::max(0.0, hold_length_ms() - elapsed_ms_);
}

void Pacing::end_hold() {
    // A wait that overran lends the overrun to the next frame's, so that frames keep their
    // pace on average when a view wakes late or sleeps a display frame at a time.
    const bool timed = holding_ && kind_ == HoldKind::frame && !paused_ && !running_to_contest_ &&
                       speed_ != fastest && run_end_ == RunEnd::none;
    // At 2x, 100 ms requested is a 50 ms hold; if 58 ms elapsed, 8 ms carries over. A hold cut
    // short carries 0.
    carried_ms_ = timed ? std::clamp(elapsed_ms_ - hold_length_ms(), 0.0, longest_carry_ms) : 0;
    // Must come before holding_ is cleared, since in_survivor_screen() reads it. The pause takes
    // effect at the next frame's hold.
    if (in_survivor_screen() && running_to_contest_) {
        running_to_contest_ = false;
        paused_ = true;
    }
    holding_ = false;
    skip_pending_ = false;
}

} // namespace explorer
