#pragma once

#include "platform/screen.h"

#include <cstddef>
#include <cstdint>

// The pixel painter behind the graphics calls. Every primitive clips to the screen per pixel, so
// any coordinates are accepted and a repeated call covers exactly the same pixels in any colour.
namespace platform {

void set_pixel(Screen& screen, int x, int y, std::uint8_t color);
void fill_screen(Screen& screen, std::uint8_t color);

// One pixel wide, both end points included (Bresenham).
void draw_line(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t color);

// Outline only (midpoint algorithm, square pixels). Radius 0 is the centre pixel; a negative
// radius draws nothing.
void draw_circle(Screen& screen, int center_x, int center_y, int radius, std::uint8_t color);

void draw_rectangle(Screen& screen, int left, int top, int right, int bottom, std::uint8_t color);

// 8 x 8 cells from the top-left corner (x, y); only a glyph's set pixels are written.
void draw_text(Screen& screen, int x, int y, const char* text, std::uint8_t color);

// Painting without tests, for a figure known to lie wholly on the screen: each covers exactly
// the pixels of the primitive above that it stands in for, and writes nothing else.

// Outlines of a radius below this are lists of stores fixed when compiling.
inline constexpr int listed_radius_limit = 48;

// draw_circle's pixels, for 0 <= radius < listed_radius_limit and the whole circle on the screen.
void draw_listed_circle(Screen& screen, int center_x, int center_y, int radius, std::uint8_t color);

// draw_circle's pixels for 0 <= radius < listed_radius_limit and the centre anywhere: the points
// off the screen are left out as whole runs of the lists sorted across and down, and across a
// corner one by one along the shorter run.
void draw_listed_circle_clipped(Screen& screen, int center_x, int center_y, int radius,
                                std::uint8_t color);

// `count` pixels (at least 1) from (x, y), each `step` bytes after the one before: a row is
// step 1, a column screen_width, a diagonal screen_width + 1 or 1 - screen_width. Every pixel
// must be on the screen.
void draw_run(Screen& screen, int x, int y, std::ptrdiff_t step, int count, std::uint8_t color);

} // namespace platform
