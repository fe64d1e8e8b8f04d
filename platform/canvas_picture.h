#pragma once

#include "platform/rect.h"
#include "platform/scaling.h"
#include "platform/screen.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The picture as a web page's canvas holds it, one RGBA word per pixel, sized for the space the
// page gives it and redrawn only where the screen changed. At a whole factor the canvas stays
// 640 x 480 and the browser enlarges it block by block: a quarter or a ninth of the pixels to
// copy and compose each frame. Only the smooth step is drawn at the screen's own pixels, unless
// the caller asks for them at every factor above 1 too.
class CanvasPicture {
  public:
    // Where the canvas goes in the space (device pixels), its own size, and how wide it is shown.
    struct Placement {
        int x, y;
        int width, height;
        int shown_width;
    };

    // Whether a canvas fitted to this space stays 640 x 480 for the browser to enlarge.
    static bool browser_enlarges(int space_width, int space_height, bool at_screen_pixels);

    // Sizes the canvas for a space of this many device pixels and draws the whole picture.
    // `at_screen_pixels` draws it at the screen's pixels at a whole factor too.
    Placement fit(const Screen& screen, int space_width, int space_height,
                  bool at_screen_pixels = false);
    bool fitted() const { return scaler_.has_value(); }
    // How the last fit sized the canvas.
    bool browser_enlarges() const { return browser_enlarges_; }

    // Draws what differs from the screen last drawn; nothing before the first fit. Returns the
    // screen rectangle the changes span, empty when nothing changed.
    Rect show_changes(const Screen& screen);

    // The canvas's pixels, width() x height() of them.
    const std::uint32_t* pixels() const { return rgba_.data(); }
    int width() const;
    int height() const;
    // The canvas rectangles drawn since the last clear_areas().
    const std::vector<Rect>& areas() const { return areas_; }
    void clear_areas() { areas_.clear(); }

  private:
    // Draws the canvas pixels of `target` (in the scaler's output) and lists them.
    void draw(const Screen& screen, const Rect& target);

    std::optional<PictureScaler> scaler_;
    bool browser_enlarges_ = true;
    std::vector<std::uint32_t> rgba_;
    // The screen as the canvas shows it.
    Screen shown_{};
    std::vector<Rect> areas_;
};

} // namespace platform
