#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace explorer_page {

// What the page's controls ask for, in the order the page queued them.
enum class Command : int {
    none = 0,
    toggle_pause = 1,
    step = 2,
    slower = 3,
    faster = 4,
    next_contest = 5,
    new_run = 6, // argument: the seed
    inspect = 7, // arguments: picture x, y and the hit tolerance in picture pixels
    skip = 8,
    save_png = 9,
};

struct CommandEvent {
    Command command = Command::none;
    int a = 0;
    int b = 0;
    int c = 0;
};

// The speeds, slowest first; the last runs frames without pause.
inline constexpr double speeds[] = {0.25, 0.5, 1, 2, 4, 8, 16, 0};
inline constexpr int speed_count = sizeof speeds / sizeof speeds[0];
inline constexpr int normal_speed = 2;
inline constexpr int fastest_speed = speed_count - 1;

enum class Mode : int {
    running = 0,
    paused = 1,
    // One frame, then paused.
    stepping = 2,
    // As fast as possible to the survivor screen, which is held in full; paused after the next
    // contest's first frame.
    to_next_contest = 3,
};

// The explorer page's screen, clock and keys. The simulation calls it exactly as it calls the
// faithful page's backend; pause, step and speed live here, in the waits, so the frames drawn
// are the same whatever the controls do. The page's controls are only read during waits, that
// is between frames or during the survivor screen.
class ExplorerBackend final : public platform::Backend {
  public:
    struct Hooks {
        // A command the backend does not act on itself (inspect, save), at a frame boundary.
        std::function<void(const CommandEvent&)> command;
        // After the picture has been presented or the controls changed: the panel may follow.
        // `settled` is true when the run then stands still (paused), so that the panel shows
        // at once exactly what the picture shows.
        std::function<void(bool settled)> update_panel;
        // During the survivor screen: the simulated milliseconds of its hold still left.
        std::function<void(double left_milliseconds)> survivor_countdown;
    };

    explicit ExplorerBackend(Hooks hooks);

    // Starts a run: `seconds_now` answers `seed` until the next start, and the run goes on at
    // the mode and speed the controls left.
    void start_run(std::int64_t seed);
    // The seed asked for by "new run", once the run it ends has closed.
    std::int64_t next_seed() const { return next_seed_; }
    // Called by the frame observer after each frame's organism loop: the next wait is that
    // frame's pause, not the survivor screen.
    void frame_done() { frame_pause_next_ = true; }

    Mode mode() const { return mode_; }
    int speed_index() const { return speed_index_; }
    void set_mode(Mode mode) { mode_ = mode; }
    void set_speed_index(int index);
    // Shows the screen now, changed or not; for a save that must match what is shown.
    void present(const platform::Screen& screen);

    bool open_screen() override { return true; }
    // The canvas stays: the next run draws on it.
    void close_screen() override {}
    void wait(const platform::Screen& screen, bool screen_changed,
              std::uint32_t milliseconds) override;
    // True only when a new run was asked for: it ends this one at its next key test.
    bool key_waiting() override { return restart_; }
    std::int64_t seconds_now() override { return seed_; }

  private:
    void frame_pause(const platform::Screen& screen);
    // Keeps the speed's pace while running.
    void pace(const platform::Screen& screen);
    void hold_paused(const platform::Screen& screen);
    void survivor_hold(const platform::Screen& screen);
    void show(const platform::Screen& screen, bool settled);
    bool tile_changed(const platform::Screen& screen, int left, int top) const;
    void add_rectangle(const platform::Screen& screen, int left, int top, int width);
    // Acts on every queued command; returns true if any changed how the run goes on.
    bool take_commands(const platform::Screen& screen);
    // Sleeps up to `milliseconds`, waking early when the page queues a command.
    void sleep_until_command(double milliseconds);
    double period_milliseconds() const;

    Hooks hooks_;
    std::int64_t seed_ = 0;
    std::int64_t next_seed_ = 0;
    bool restart_ = false;
    bool frame_pause_next_ = false;
    bool skip_survivor_ = false;
    bool in_survivor_ = false;
    Mode mode_ = Mode::running;
    int speed_index_ = normal_speed;
    double deadline_ = 0;
    double last_present_ = -1e9;
    double last_yield_ = 0;
    bool unshown_ = false;
    // The picture as the canvas takes it, one RGBA word per pixel, and the picture it shows.
    std::vector<std::uint32_t> rgba_;
    platform::Screen shown_{};
    bool shown_once_ = false;
    std::vector<std::int32_t> rectangles_;
};

} // namespace explorer_page
