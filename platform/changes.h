#pragma once

#include "platform/rect.h"
#include "platform/screen.h"

#include <vector>

namespace platform {

// How changed pixels are gathered into rectangles: the screen is cut into tiles, a tile holding
// a changed pixel has changed, and each row of tiles is cut into runs of changed tiles.
struct Tiling {
    // A multiple of 8 that divides the screen's width (a word of pixels is never split).
    int tile_width;
    // Divides the screen's height.
    int tile_height;
    // Unchanged tiles a run may bridge, at most, to take in the next changed one: drawing a few
    // pixels more can be cheaper than another rectangle.
    int gap = 0;
    // A run directly below one that starts and ends at the same tiles makes it taller.
    bool join_rows = false;
};

// What differs between two screens.
struct Changes {
    // The runs of changed tiles, in the order of their top rows, then left to right; together
    // they hold every changed pixel.
    std::vector<Rect> rects;
    // The smallest rectangle holding every changed pixel, to the pixel whatever the tiling;
    // empty when nothing changed.
    Rect bounds;
};

// Where `now` differs from `shown`, compared eight pixels at a time.
//
//     const Changes changes = find_changes(shown, screen, {16, 8, 0, true});
//     for (const Rect& rect : changes.rects) {
//         redraw(rect);
//         copy_area(screen, shown, rect);
//     }
Changes find_changes(const Screen& shown, const Screen& now, const Tiling& tiling);

// Copies the pixels of `area` (within the screen) from one screen to the other.
void copy_area(const Screen& from, Screen& to, const Rect& area);

} // namespace platform
