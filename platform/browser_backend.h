#pragma once

#include "platform/backend.h"
#include "platform/canvas_picture.h"
#include "platform/scaling.h"
#include "platform/screen.h"

#include <cstdint>
#include <optional>

namespace platform {

// The screen in a web page (WebAssembly, built with ASYNCIFY): the picture goes to the page's
// <canvas id="screen">, keys and taps come from the page, waits give the browser its turn. The
// page's own script (web/shell.html) lays out the words around the picture and the failures.
class BrowserBackend final : public Backend {
  public:
    // Reads `seed` from the page's address: a valid one starts the clock there, so that a run
    // found with the lab can be watched; a bad one is reported on the page and ignored.
    BrowserBackend();

    bool open_screen() override;
    // Replaces the canvas with a line saying which run has ended and buttons for the next one.
    void close_screen() override;
    // Shows what changed in the picture, then sleeps what is left of the time, so that the page
    // stays responsive; a page resized meanwhile gets the picture redrawn at its new size.
    void wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) override;
    // Any key pressed or tap on the picture since the page loaded, apart from the keys the
    // browser uses itself.
    bool key_waiting() override;
    // The first call also tells the page which seed this run has, so that it can be replayed.
    std::int64_t seconds_now() override;

  private:
    // Sizes the canvas to the space the page has for it and draws the whole picture, when the
    // space or the way the canvas is drawn has changed.
    void fit(const Screen& screen);
    // Draws only the parts of the picture that differ from the one last shown.
    void show_changes(const Screen& screen);

    std::optional<std::int64_t> seed_;
    double started_milliseconds_ = 0;
    // The seed this run's generator got, once the program has asked for the time.
    std::optional<int> run_seed_;
    bool shown_once_ = false;
    // The space for the picture, in device pixels.
    int space_[2] = {0, 0};
    // Share of the picture that recent changes spanned, and whether that is most of it.
    double changes_span_ = 0;
    bool busy_ = false;
    bool pinned_busy_ = false;
    CanvasPicture picture_;
};

} // namespace platform
