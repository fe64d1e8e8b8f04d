#pragma once

#include <cstdint>
#include <optional>

// When the explorer lets the simulation go on: pause, single steps, speeds, running to the next
// contest and the survivor screen's countdown. Both views call the commands from their input
// handling; the explorer's backend drives the holds from its wait(). Time is passed in, in
// milliseconds on any steady clock, so the machine is tested without one.
namespace explorer {

enum class HoldKind {
    frame,    // the pause at the end of a frame
    survivor, // the survivor screen
};

enum class RunEnd {
    none,
    quit,    // leave the explorer
    new_run, // begin a new run, with next_seed() when one was given
};

class Pacing {
  public:
    static constexpr int speed_count = 8;
    static constexpr int normal_speed = 2;          // 1x
    static constexpr int fastest = speed_count - 1; // as fast as possible
    // Frames run flat out are shown at most this often: each picture is thousands of frames
    // on from the one before, so more would only cost frames.
    static constexpr double fastest_present_interval_ms = 1000.0 / 30.0;
    // Flat out, input is read at most this often.
    static constexpr double fastest_input_interval_ms = 1000.0 / 60.0;
    // The most a frame's wait that overran lends to the next one's.
    static constexpr double longest_carry_ms = 50;

    explicit Pacing(int speed = normal_speed, bool paused = false);

    // The speeds' names as the panels show them, slowest first: "1/4x" ... "16x", "max".
    static const char* speed_name(int speed);
    // The factor by which waits are shortened; 0 for as fast as possible.
    static double speed_factor(int speed);

    // Commands. A pause holds the next wait (or the one in progress) until resumed or stepped.
    void toggle_pause();
    void set_paused(bool paused);
    // Lets the simulation run to the end of the next frame and pauses there. During the
    // survivor screen, ends it and pauses after the next contest's first frame. Each step
    // counts: several given before the next frame ends run that many frames.
    void step();
    void slower();
    void faster();
    void set_speed(int speed); // clamped to the speeds there are
    // Runs flat out to the survivor screen, holds it for its full ten seconds, then pauses at
    // the next contest's first frame. Given again before then, it is called off.
    void next_contest();
    // Ends the survivor screen now; nothing outside it.
    void skip();
    // Goes to the end of the given frame of this run (back or forward) and pauses there.
    void seek(std::int64_t frame);
    void quit();
    void new_run(std::optional<std::uint16_t> seed = std::nullopt);

    bool paused() const { return paused_; }
    int speed() const { return speed_; }
    bool running_to_contest() const { return running_to_contest_; }
    // Running without waits between frames: as fast as possible, or on to the next contest.
    bool flat_out() const { return !paused_ && (speed_ == fastest || running_to_contest_); }
    RunEnd run_end() const { return run_end_; }
    std::optional<std::uint16_t> next_seed() const { return next_seed_; }
    // The frame a seek asked for, once: the driver of the frames goes there.
    std::optional<std::int64_t> take_seek();
    // Clears the end of the last run, for the next one; speed and pause carry over.
    void start_run();

    // The hold in progress, if any, and the survivor screen's seconds still to run.
    bool holding() const { return holding_; }
    HoldKind hold_kind() const { return kind_; }
    bool in_survivor_screen() const { return holding_ && kind_ == HoldKind::survivor; }
    double survivor_seconds_left() const;

    // Driving, for the backend: a wait of `requested_ms` begins; then remaining() until it
    // says 0; then end_hold().
    void begin_hold(HoldKind kind, std::uint32_t requested_ms, double now_ms);
    // Milliseconds until the hold may end: 0 to end it now, none while it waits for a command.
    // Between two calls the clock ran in the pause state of the earlier one, since views
    // return from their input handling as soon as a command arrives.
    std::optional<double> remaining(double now_ms);
    void end_hold();

  private:
    double hold_length_ms() const;

    int speed_;
    bool paused_;
    int steps_pending_ = 0;
    bool skip_pending_ = false;
    bool running_to_contest_ = false;
    RunEnd run_end_ = RunEnd::none;
    std::optional<std::uint16_t> next_seed_;
    std::optional<std::int64_t> seek_frame_;

    bool holding_ = false;
    HoldKind kind_ = HoldKind::frame;
    std::uint32_t requested_ms_ = 0;
    double elapsed_ms_ = 0;
    double carried_ms_ = 0; // the last frame's overrun, counted into the next frame's wait
    double last_tick_ms_ = 0;
    bool paused_at_last_tick_ = false;
};

} // namespace explorer
