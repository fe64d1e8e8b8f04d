#include "raster.h"

#include "font.h"

#include <cstdlib>

namespace platform {

void set_pixel(Screen& screen, int x, int y, std::uint8_t color) {
    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) {
        return;
    }
    screen.pixels[y * screen_width + x] = color;
}

void fill_screen(Screen& screen, std::uint8_t color) { screen.pixels.fill(color); }

void draw_line(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t color) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        set_pixel(screen, x1, y1, color);
        if (x1 == x2 && y1 == y2) {
            return;
        }
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x1 += step_x;
        }
        if (doubled <= dx) {
            error += dx;
            y1 += step_y;
        }
    }
}

namespace {
void plot_octants(Screen& screen, int cx, int cy, int x, int y, std::uint8_t color) {
    set_pixel(screen, cx + x, cy + y, color);
    set_pixel(screen, cx - x, cy + y, color);
    set_pixel(screen, cx + x, cy - y, color);
    set_pixel(screen, cx - x, cy - y, color);
    set_pixel(screen, cx + y, cy + x, color);
    set_pixel(screen, cx - y, cy + x, color);
    set_pixel(screen, cx + y, cy - x, color);
    set_pixel(screen, cx - y, cy - x, color);
}
} // namespace

void draw_circle(Screen& screen, int center_x, int center_y, int radius, std::uint8_t color) {
    if (radius < 0) {
        return;
    }
    // A circle that lies wholly off the screen has no pixel to change.
    if (center_x + radius < 0 || center_x - radius >= screen_width || center_y + radius < 0 ||
        center_y - radius >= screen_height) {
        return;
    }
    int x = 0;
    int y = radius;
    int decision = 1 - radius;
    while (x <= y) {
        plot_octants(screen, center_x, center_y, x, y, color);
        ++x;
        if (decision < 0) {
            decision += 2 * x + 1;
        } else {
            --y;
            decision += 2 * (x - y) + 1;
        }
    }
}

void draw_rectangle(Screen& screen, int left, int top, int right, int bottom, std::uint8_t color) {
    draw_line(screen, left, top, right, top, color);
    draw_line(screen, right, top, right, bottom, color);
    draw_line(screen, right, bottom, left, bottom, color);
    draw_line(screen, left, bottom, left, top, color);
}

void draw_text(Screen& screen, int x, int y, const char* text, std::uint8_t color) {
    for (int cell = 0; text[cell] != '\0'; ++cell) {
        const Glyph& glyph = glyph_for(static_cast<unsigned char>(text[cell]));
        const int left = x + cell * glyph_size;
        for (int row = 0; row < glyph_size; ++row) {
            for (int column = 0; column < glyph_size; ++column) {
                if ((glyph[row] & (0x80u >> column)) != 0) {
                    set_pixel(screen, left + column, y + row, color);
                }
            }
        }
    }
}

} // namespace platform
