// The painter against a plain one that tests and writes every pixel on its own: random lines,
// circles, rectangles, pixels and text anywhere in 16-bit coordinates must leave the same
// screen, and so must the routines that paint figures without their calls (listed circles on
// and across the screen's edges, runs of pixels in a row, a column or a diagonal). The
// painter's fast paths are only an optimisation, and this is what keeps them one.
#include "platform/font.h"
#include "platform/raster.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

namespace plain {

// Pixels lie row by row, so the index is y * screen_width + x. The bounds are tested for each
// pixel first, since an x just past the right edge would otherwise land at the start of the next
// row.
void plot(platform::Screen& screen, int x, int y, std::uint8_t color) {
    if (x >= 0 && y >= 0 && x < platform::screen_width && y < platform::screen_height) {
        screen.pixels[y * platform::screen_width + x] = color;
    }
}

// Keeps one running error for both axes, with dy held negative. From (0,0) to (3,1) the error
// starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1). The ends may come in any order,
// and equal ends give one pixel, since the end test follows the plot.
void draw_line(platform::Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t color) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot(screen, x1, y1, color);
        if (x1 == x2 && y1 == y2) {
            return;
        }
        // Both tests below read the error as it was before either step, which lets one pass move x
        // and y together on a diagonal.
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

// Walks an eighth of the circle, from x = 0 until x passes y, and mirrors each point eight ways.
// Radius 3 visits (0,3), (1,3) and (2,2). Radius 0 plots the centre alone, and a negative radius
// plots nothing, as the loop never starts.
void draw_circle(platform::Screen& screen, int cx, int cy, int radius, std::uint8_t color) {
    int x = 0;
    int y = radius;
    int decision = 1 - radius;
    while (x <= y) {
        for (const int sx : {x, -x}) {
            for (const int sy : {y, -y}) {
                plot(screen, cx + sx, cy + sy, color);
                plot(screen, cx + sy, cy + sx, color);
            }
        }
        ++x;
        // x has already moved on here, and y moves before the sum in the other branch, so both
        // sums use the new point. For radius 3 the decision starts at -2 and becomes 1, then 2.
        if (decision < 0) {
            decision += 2 * x + 1;
        } else {
            --y;
            decision += 2 * (x - y) + 1;
        }
    }
}

void draw_text(platform::Screen& screen, int x, int y, const char* text, std::uint8_t color) {
    for (int cell = 0; text[cell] != '\0'; ++cell) {
        const platform::Glyph& glyph = platform::glyph_for(static_cast<unsigned char>(text[cell]));
        for (int row = 0; row < platform::glyph_size; ++row) {
            for (int column = 0; column < platform::glyph_size; ++column) {
                // The highest bit is the leftmost column. Clear bits are skipped, so what lay
                // behind the text stays.
                if ((glyph[row] & (0x80u >> column)) != 0) {
                    plot(screen, x + cell * platform::glyph_size + column, y + row, color);
                }
            }
        }
    }
}

} // namespace plain

// Mostly near the screen, so that figures cross its edges; now and then anywhere.
int coordinate(FuzzedDataProvider& input, int extent) {
    // Three values in four take the near range. An input that has run out gives 0 here, and then
    // the lowest 16-bit value below.
    if (input.ConsumeIntegralInRange<int>(0, 3) != 0) {
        return input.ConsumeIntegralInRange<int>(-48, extent + 48);
    }
    return input.ConsumeIntegral<std::int16_t>();
}

platform::Screen painted;
platform::Screen expected;

} // namespace

// One input is up to 16 calls drawn over one another, each made by the painter on one screen and
// by the plain code on the other. Both screens start from the same background, so nothing carries
// over from the input before.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto background = input.ConsumeIntegralInRange<std::uint8_t>(0, 15);
    platform::fill_screen(painted, background);
    platform::fill_screen(expected, background);
    for (int call = 0; call < 16 && input.remaining_bytes() > 0; ++call) {
        const auto color = input.ConsumeIntegralInRange<std::uint8_t>(0, 15);
        const int x1 = coordinate(input, platform::screen_width);
        const int y1 = coordinate(input, platform::screen_height);
        int x2 = coordinate(input, platform::screen_width);
        int y2 = coordinate(input, platform::screen_height);
        // The shapes the figures use: straight runs and 45-degree diagonals.
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 1: x2 = x1; break;
        case 2: y2 = y1; break;
        // From (10,20) with x2 = 14, y2 becomes 24 or 16.
        case 3: y2 = y1 + (x2 - x1) * (input.ConsumeBool() ? 1 : -1); break;
        default: break;
        }
        // Value 4 has no case of its own and draws text through the default.
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            platform::draw_line(painted, x1, y1, x2, y2, color);
            plain::draw_line(expected, x1, y1, x2, y2, color);
            break;
        case 1: {
            const int radius = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(-2, 40)
                                                   : input.ConsumeIntegral<std::int16_t>();
            platform::draw_circle(painted, x1, y1, radius, color);
            // For a negative radius the expected screen is left alone, so the painter must draw
            // nothing.
            if (radius >= 0) {
                plain::draw_circle(expected, x1, y1, radius, color);
            }
            break;
        }
        case 2:
            platform::draw_rectangle(painted, x1, y1, x2, y2, color);
            plain::draw_line(expected, x1, y1, x2, y1, color);
            plain::draw_line(expected, x2, y1, x2, y2, color);
            plain::draw_line(expected, x2, y2, x1, y2, color);
            plain::draw_line(expected, x1, y2, x1, y1, color);
            break;
        case 3:
            platform::set_pixel(painted, x1, y1, color);
            plain::plot(expected, x1, y1, color);
            break;
        case 5: {
            // A listed circle wholly on the screen: the centre moved in until it is.
            const int radius =
                input.ConsumeIntegralInRange<int>(0, platform::listed_radius_limit - 1);
            // With radius 5 an x1 of -20 becomes 5, and the leftmost pixel falls in column 0.
            // std::clamp needs its low bound no higher than its high one, so listed_radius_limit
            // must stay small against the screen.
            const int x = std::clamp(x1, radius, platform::screen_width - 1 - radius);
            const int y = std::clamp(y1, radius, platform::screen_height - 1 - radius);
            platform::draw_listed_circle(painted, x, y, radius, color);
            plain::draw_circle(expected, x, y, radius, color);
            break;
        }
        case 6: {
            const int radius =
                input.ConsumeIntegralInRange<int>(0, platform::listed_radius_limit - 1);
            platform::draw_listed_circle_clipped(painted, x1, y1, radius, color);
            plain::draw_circle(expected, x1, y1, radius, color);
            break;
        }
        case 7: {
            // A run in one of the figures' four directions, moved in until every pixel is on
            // the screen.
            struct Direction {
                // The same move as dx and dy, counted in the pixel array: dy * screen_width + dx.
                // The two must agree in each entry.
                std::ptrdiff_t step;
                int dx, dy;
            };
            static constexpr Direction directions[] = {{1, 1, 0},
                                                       {platform::screen_width, 0, 1},
                                                       {platform::screen_width + 1, 1, 1},
                                                       {1 - platform::screen_width, 1, -1}};
            const Direction d = directions[input.ConsumeIntegralInRange<int>(0, 3)];
            // A diagonal needs as many columns as rows, so this counts on a screen at least as
            // wide as it is high.
            const int longest = d.dy == 0 ? platform::screen_width : platform::screen_height;
            const int count = input.ConsumeIntegralInRange<int>(1, longest);
            // Offsets from the first pixel to the last. A rising diagonal of 10 pixels has last_y
            // = -9, so y is held at 9 or more and the last pixel still has a row.
            const int last_x = d.dx * (count - 1), last_y = d.dy * (count - 1);
            const int x = std::clamp(x1, 0, platform::screen_width - 1 - last_x);
            const int y = std::clamp(y1, std::max(0, -last_y),
                                     platform::screen_height - 1 - std::max(0, last_y));
            platform::draw_run(painted, x, y, d.step, count, color);
            for (int k = 0; k < count; ++k) {
                plain::plot(expected, x + d.dx * k, y + d.dy * k, color);
            }
            break;
        }
        default: {
            const std::string text = input.ConsumeRandomLengthString(48);
            platform::draw_text(painted, x1, y1, text.c_str(), color);
            plain::draw_text(expected, x1, y1, text.c_str(), color);
            break;
        }
        }
        // Comparing after each call makes the reported number that of the first call to differ,
        // not of a later one drawn on top.
        if (std::memcmp(painted.pixels.data(), expected.pixels.data(), painted.pixels.size()) !=
            0) {
            std::fprintf(stderr, "raster fuzz: call %d left a different screen\n", call);
            std::abort();
        }
    }
    return 0;
}
