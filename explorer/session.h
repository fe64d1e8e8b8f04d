#pragma once

#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"

#include "platform/backend.h"
#include "platform/context.h"
#include "platform/screen.h"

#include <cstdint>

namespace explorer {

// What a view (the desktop window, the page) provides to the explorer's backend.
class View {
  public:
    virtual ~View() = default;
    // Shows the simulation's picture and the panel beside it.
    virtual void present(const platform::Screen& screen) = 0;
    // Handles the input that has arrived, calling the pacing and model commands; first waits
    // up to `timeout_ms` for some (0: not at all; negative: until some arrives), returning as
    // soon as there is some. True when the view needs presenting again (a resize, a panel
    // change).
    virtual bool handle_input(double timeout_ms) = 0;
    // Milliseconds on a steady clock.
    virtual double now_ms() = 0;
};

// The explorer's backend: the simulation's waits are where the view's input handling runs and
// the pacing holds frames; a key is "waiting" only when the run is to end (quit or a new run),
// so the frame loop, its calls and its generator run as in any other run.
class PacedBackend final : public platform::Backend {
  public:
    PacedBackend(Model& model, Pacing& pacing, View& view, std::uint16_t seed)
        : model_(model), pacing_(pacing), view_(view), seed_(seed) {}

    bool open_screen() override { return true; }
    // The view's window stays open for the next run.
    void close_screen() override {}
    void wait(const platform::Screen& screen, bool screen_changed,
              std::uint32_t milliseconds) override;
    bool key_waiting() override { return pacing_.run_end() != RunEnd::none; }
    // The run's seed, as the lab's clock gives it: the generator is seeded from this once.
    std::int64_t seconds_now() override { return seed_; }
    // The hold at the end of the frame reached by a seek, as its own wait would have been.
    void hold_frame(const platform::Screen& screen);

  private:
    void hold(HoldKind kind, const platform::Screen& screen, std::uint32_t milliseconds);

    Model& model_;
    Pacing& pacing_;
    View& view_;
    std::uint16_t seed_;
    double last_present_ms_ = -1e300;
    double last_input_ms_ = -1e300;
    // Flat out, the clock is read about this often (a picture is shown or input read at most
    // this late), and at least every so many frames.
    static constexpr double clock_step_ms = 0.25;
    static constexpr int most_frames_unclocked = 1024;
    double last_clock_ms_ = 0;
    int frames_since_clock_ = 0;
    int frames_unclocked_ = 0; // frames flat out whose holds are let by before the next
};

// One run of the simulation from `seed` under the explorer, on a context of its own: returns
// when the pacing says the run ends (the frame in progress is finished first). The model is
// reset first; `context` is the run's, left as the run left it (its screen is the picture).
RunEnd run_once(Model& model, Pacing& pacing, View& view, std::uint16_t seed,
                platform::Context& context, const rules& variant = faithful_rules);
// The same, with the moments of the run kept in `moments` (whose model it runs), opened paused
// at `start_frame` when it is not 0. Seeks asked of the pacing are made between frames.
RunEnd run_once(Moments& moments, Pacing& pacing, View& view, std::uint16_t seed,
                platform::Context& context, std::int64_t start_frame = 0,
                const rules& variant = faithful_rules);

} // namespace explorer
