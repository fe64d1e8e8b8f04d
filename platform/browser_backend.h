#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The screen in a web page (WebAssembly, built with ASYNCIFY): the picture goes to the page's
// <canvas id="screen">, keys come from the page, waits give the browser its turn.
class BrowserBackend final : public Backend {
  public:
    // Reads `seed` from the page's address: a valid one starts the clock there, so that a run
    // found with the lab can be watched; a bad one is reported on the page and ignored.
    BrowserBackend();

    bool open_screen() override;
    // Replaces the canvas with a line saying the run has ended and a button for a new one.
    void close_screen() override;
    // Shows the picture (when changed), then sleeps what is left of the time, so that the page
    // stays responsive.
    void wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) override;
    // Any key pressed on the page since it loaded, bare modifier keys apart.
    bool key_waiting() override;
    std::int64_t seconds_now() override;

  private:
    void show(const Screen& screen);

    std::optional<std::int64_t> seed_;
    double started_milliseconds_ = 0;
    bool shown_once_ = false;
    // The picture as the canvas takes it: one RGBA word per pixel.
    std::vector<std::uint32_t> rgba_;
};

} // namespace platform
