#pragma once

#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"
#include "explorer/session.h"

#include "platform/canvas_picture.h"
#include "platform/screen.h"

#include <cstdint>
#include <vector>

namespace explorer_page {

// The explorer's page view: the picture goes to the page's canvas, the panel's values to its
// script, and the page's buttons, keys and taps come back as commands for the pacing and the
// model. Everything runs inside the simulation's waits, between frames or during the survivor
// screen, so nothing here can change what the simulation draws.
class PageView final : public explorer::View {
  public:
    PageView(explorer::Model& model, explorer::Pacing& pacing);

    // For a new run: the canvas keeps its picture until the run draws its own.
    void start_run(std::int64_t seed);
    // The rules every run of the page runs with: its saves and downloads are named by them.
    void set_variant(const rules& variant) { variant_ = variant; }
    // The run's moments: its timeline, and the seeks back and forward.
    void set_moments(const explorer::Moments* moments) { moments_ = moments; }

    void present(const platform::Screen& screen) override;
    bool handle_input(double timeout_ms) override;
    double now_ms() override;

  private:
    void show_picture(const platform::Screen& screen);
    // Brings the page's 640 x 480 picture, which a save takes, up to `screen`.
    void update_saved_picture(const platform::Screen& screen);
    // Acts on one queued command; false when none was queued.
    bool take_command();
    void run_seed_field();
    void inspect(int x, int y, int tolerance);
    void inspect_toward(int dx, int dy);
    void show_panel();
    void show_series();
    void show_inspector();
    void show_survivor_line();
    void show_tree();
    void show_timeline();
    void seek(std::int64_t frame);

    explorer::Model& model_;
    explorer::Pacing& pacing_;
    const explorer::Moments* moments_ = nullptr;
    std::vector<std::int32_t> timeline_;
    std::int64_t seed_ = 0;
    rules variant_;
    double last_yield_ms_ = 0;
    // Time spent hidden, left out of the clock; when the canvas was last updated.
    double hidden_ms_ = 0;
    double picture_shown_ms_ = -1e300;
    // Whether input was taken since the last present.
    bool unshown_input_ = false;
    // The picture as shown, and the screen it was last presented from.
    platform::CanvasPicture view_;
    const platform::Screen* screen_ = nullptr;
    // The picture at 640 x 480 for saving: kept up to date only while paused and before a save,
    // as running it would cost the browser a second copy of every change.
    platform::CanvasPicture saved_;
    // What the panel shows now, and when it was last brought up to date.
    bool panel_shown_ = false;
    double panel_shown_ms_ = 0;
    int shown_mode_ = 0;
    int shown_speed_ = 0;
    bool shown_survivor_ = false;
    std::int64_t shown_seed_ = 0;
    bool inspector_empty_ = false;
    // The series rows already handed to the page, and the contest they belong to.
    std::size_t rows_sent_ = 0;
    std::int64_t rows_contest_ = -1;
    std::vector<std::int32_t> rows_;
    std::int64_t line_contest_ = -1;
    // The inspected organism's record when last seen living: its slot may go to a child later.
    organism last_seen_{};
    std::int64_t last_seen_id_ = -1;
    // The tree of the living, when shown, and the version of it the page has.
    bool tree_shown_ = false;
    bool tree_sent_ = false;
    std::uint64_t tree_version_ = 0;
    double tree_shown_ms_ = 0;
    explorer::TreeLayoutCache tree_layout_;
    std::vector<double> tree_values_;
};

} // namespace explorer_page
