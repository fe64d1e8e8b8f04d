#include "platform/canvas_picture.h"

#include "platform/canvas_palette.h"
#include "platform/changes.h"

#include <cstddef>

namespace platform {

namespace {

// Changes are looked for in bands of 16 rows, in runs of 8-pixel words within a band. Runs up to
// four unchanged words apart are drawn as one: a few more pixels are cheaper than another copy
// call in the page.
constexpr Tiling canvas_tiling{8, 16, 4, false};

const std::uint32_t (&palette_words)[palette_size] =
    *reinterpret_cast<const std::uint32_t (*)[palette_size]>(canvas_palette.data());

} // namespace

bool CanvasPicture::browser_enlarges(int space_width, int space_height, bool at_screen_pixels) {
    const Scaling on_page = picture_scaling(space_width, space_height);
    return !on_page.smooth && !(at_screen_pixels && on_page.whole_factor > 1);
}

CanvasPicture::Placement CanvasPicture::fit(const Screen& screen, int space_width, int space_height,
                                            bool at_screen_pixels) {
    const Scaling on_page = picture_scaling(space_width, space_height);
    browser_enlarges_ = browser_enlarges(space_width, space_height, at_screen_pixels);
    scaler_.emplace(browser_enlarges_ ? screen_width : space_width,
                    browser_enlarges_ ? screen_height : space_height, palette_words);
    const Rect& destination = scaler_->scaling().destination;
    rgba_.assign(static_cast<std::size_t>(destination.width) * destination.height, 0);
    areas_.clear();
    draw(screen, destination);
    shown_ = screen;
    return {on_page.destination.x, on_page.destination.y, destination.width, destination.height,
            on_page.destination.width};
}

int CanvasPicture::width() const {
    return scaler_ ? scaler_->scaling().destination.width : 0;
}

int CanvasPicture::height() const {
    return scaler_ ? scaler_->scaling().destination.height : 0;
}

void CanvasPicture::draw(const Screen& screen, const Rect& target) {
    if (target.empty()) {
        return;
    }
    // rgba_ holds the scaler's destination only, from its top-left pixel.
    const Rect& destination = scaler_->scaling().destination;
    const Rect place{target.x - destination.x, target.y - destination.y, target.width,
                     target.height};
    scaler_->draw(screen, target,
                  &rgba_[static_cast<std::size_t>(place.y) * destination.width + place.x],
                  destination.width * 4);
    areas_.push_back(place);
}

Rect CanvasPicture::show_changes(const Screen& screen) {
    if (!scaler_) {
        return {};
    }
    const Changes changes = find_changes(shown_, screen, canvas_tiling);
    Rect span;
    for (const Rect& rect : changes.rects) {
        draw(screen, scaler_->reach(rect));
        copy_area(screen, shown_, rect);
        span = unite(span, rect);
    }
    return span;
}

} // namespace platform
