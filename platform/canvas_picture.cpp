#include "platform/canvas_picture.h"

#include "platform/canvas_palette.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Changes are looked for in bands of this many rows, and in runs of 8-pixel words within a band.
constexpr int band_rows = 16;
constexpr int words_per_row = screen_width / 8;
// Unchanged words between two changed runs of a band, at most, for the runs to be drawn as one:
// a few more pixels are cheaper than another copy call in the page.
constexpr int merge_gap_words = 4;

static_assert(screen_height % band_rows == 0 && screen_width % 8 == 0);

const std::uint32_t (&palette_words)[palette_size] =
    *reinterpret_cast<const std::uint32_t (*)[palette_size]>(canvas_palette.data());

std::uint64_t word_at(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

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
    const Rectangle& destination = scaler_->scaling().destination;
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

void CanvasPicture::draw(const Screen& screen, const Rectangle& target) {
    const Rectangle& destination = scaler_->scaling().destination;
    if (target.width <= 0 || target.height <= 0) {
        return;
    }
    // The scaler addresses pixels by their place in its whole output; rgba_ holds only the
    // picture, so its origin is moved back by the picture's offset.
    const int pitch = destination.width * 4;
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(rgba_.data()) -
                                  static_cast<std::uintptr_t>(destination.y) * pitch -
                                  static_cast<std::uintptr_t>(destination.x) * 4;
    scaler_->draw(screen, target, reinterpret_cast<void*>(origin), pitch);
    areas_.insert(areas_.end(), {target.x - destination.x, target.y - destination.y, target.width,
                                 target.height});
}

Rectangle CanvasPicture::show_changes(const Screen& screen) {
    if (!scaler_) {
        return {0, 0, 0, 0};
    }
    int left = screen_width;
    int right = 0;
    int top = screen_height;
    int bottom = 0;
    for (int band = 0; band < screen_height; band += band_rows) {
        bool changed[words_per_row] = {};
        bool any = false;
        for (int y = band; y < band + band_rows; ++y) {
            const std::uint8_t* now = &screen.pixels[static_cast<std::size_t>(y) * screen_width];
            const std::uint8_t* before = &shown_.pixels[static_cast<std::size_t>(y) * screen_width];
            // Word by word: the WebAssembly library's memcmp goes byte by byte, ten times slower.
            for (int word = 0; word < words_per_row; ++word) {
                if (word_at(now + word * 8) != word_at(before + word * 8)) {
                    changed[word] = true;
                    any = true;
                }
            }
        }
        if (!any) {
            continue;
        }
        int word = 0;
        while (word < words_per_row) {
            if (!changed[word]) {
                ++word;
                continue;
            }
            const int first = word;
            int last = word;
            for (++word; word < words_per_row && word - last <= merge_gap_words + 1; ++word) {
                if (changed[word]) {
                    last = word;
                }
            }
            word = last + 1;
            draw(screen, scaler_->reach({first * 8, band, (last + 1 - first) * 8, band_rows}));
            left = std::min(left, first * 8);
            right = std::max(right, (last + 1) * 8);
            top = std::min(top, band);
            bottom = band + band_rows;
        }
        std::memcpy(&shown_.pixels[static_cast<std::size_t>(band) * screen_width],
                    &screen.pixels[static_cast<std::size_t>(band) * screen_width],
                    static_cast<std::size_t>(band_rows) * screen_width);
    }
    if (right <= left) {
        return {0, 0, 0, 0};
    }
    return {left, top, right - left, bottom - top};
}

} // namespace platform
