#pragma once

#include "platform/screen.h"

#include <cstdio>

namespace platform {

// A rectangle of the screen, each of its pixels written as a square of `scale` pixels.
struct PngArea {
    int left = 0;
    int top = 0;
    int width = screen_width;
    int height = screen_height;
    int scale = 1;
    // Colour 0 written as transparent (an icon on any background).
    bool transparent_background = false;
    // A text the file carries as its "Comment" (a run of a variant names its rules); none when
    // empty or null.
    const char* comment = nullptr;
};

// Writes the screen to `file` as a 640 x 480 paletted PNG in the default palette's colours.
// False when encoding or writing failed.
bool write_png(const Screen& screen, std::FILE* file);

// The same for an area of the screen, enlarged by whole pixels (an icon). False also when the
// area does not lie wholly on the screen or the scale is outside 1 to 64.
bool write_png(const Screen& screen, const PngArea& area, std::FILE* file);

} // namespace platform
