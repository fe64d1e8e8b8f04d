#include "platform/raster.h"

#include "platform/font.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

// Each primitive has one path that clips every pixel and, where the figure lies wholly on the
// screen, one that writes without tests. Both cover exactly the same pixels; the second exists
// because a frame draws a few thousand pixels and the tests would cost more than the writes.
namespace platform {

namespace {

bool on_screen(int x, int y) {
    return x >= 0 && y >= 0 && x < screen_width && y < screen_height;
}

std::uint8_t* pixel_address(Screen& screen, int x, int y) {
    return screen.pixels.data() + y * screen_width + x;
}

// `count` bytes from `first` in eight-byte words, the last one overlapping where the count is
// not a multiple of eight. The spans a frame draws are a few dozen bytes, where a string
// instruction's start-up costs more than the stores.
void fill_span(std::uint8_t* first, int count, std::uint8_t color) {
    if (count < 8) {
        for (int k = 0; k < count; ++k) {
            first[k] = color;
        }
        return;
    }
    const std::uint64_t word = color * std::uint64_t{0x0101010101010101};
    // Up to 32 bytes, the figures' usual spans, in four stores at 0, 8, 16 and 24, each moved
    // back to end by the last byte at the latest, so that they overlap rather than overrun: no
    // loop whose end a predictor must guess.
    if (count <= 32) {
        const int last = count - 8;
        std::memcpy(first, &word, sizeof word);
        std::memcpy(first + std::min(8, last), &word, sizeof word);
        std::memcpy(first + std::min(16, last), &word, sizeof word);
        std::memcpy(first + last, &word, sizeof word);
        return;
    }
    for (int k = 0; k < count - 8; k += 8) {
        std::memcpy(first + k, &word, sizeof word);
    }
    std::memcpy(first + count - 8, &word, sizeof word);
}

void draw_horizontal(Screen& screen, int x1, int x2, int y, std::uint8_t color) {
    if (y < 0 || y >= screen_height) {
        return;
    }
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), screen_width - 1);
    if (left <= right) {
        fill_span(pixel_address(screen, left, y), right - left + 1, color);
    }
}

void draw_vertical(Screen& screen, int x, int y1, int y2, std::uint8_t color) {
    if (x < 0 || x >= screen_width) {
        return;
    }
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), screen_height - 1);
    if (top <= bottom) {
        draw_run(screen, x, top, screen_width, bottom - top + 1, color);
    }
}

// The steps k = 0 to last of a walk from `start` by `step` (1 or -1) that stay within 0 to
// extent - 1, narrowing [first, last].
void clip_steps(int start, int step, int extent, int& first, int& last) {
    const int to_low = step > 0 ? -start : start - (extent - 1);
    const int to_high = step > 0 ? extent - 1 - start : start;
    first = std::max(first, to_low);
    last = std::min(last, to_high);
}

// A line at 45 degrees: the points (x1 + k * step_x, y1 + k * step_y), k = 0 to |x2 - x1|,
// with the steps that leave the screen cut off before the walk.
void draw_diagonal(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t color) {
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    int first = 0;
    int last = std::abs(x2 - x1);
    clip_steps(x1, step_x, screen_width, first, last);
    clip_steps(y1, step_y, screen_height, first, last);
    if (first > last) {
        return;
    }
    draw_run(screen, x1 + first * step_x, y1 + first * step_y, step_y * screen_width + step_x,
             last - first + 1, color);
}

template <bool clip> void plot(Screen& screen, int x, int y, std::uint8_t color) {
    if constexpr (clip) {
        set_pixel(screen, x, y, color);
    } else {
        *pixel_address(screen, x, y) = color;
    }
}

template <bool clip>
void draw_bresenham(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t color) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot<clip>(screen, x1, y1, color);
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

// The points of a circle of one radius (midpoint algorithm) in draw_circle_unclipped's order,
// each given to `put` as its place relative to the centre: four on the axes, eight a step
// between them, four more where a step lands on the diagonals.
template <class Put> constexpr void walk_circle(int radius, Put put) {
    int x = 0, y = radius, decision = 1 - radius;
    put(0, y);
    put(0, -y);
    put(y, 0);
    put(-y, 0);
    for (;;) {
        ++x;
        if (decision < 0) {
            decision += 2 * x + 1;
        } else {
            --y;
            decision += 2 * (x - y) + 1;
        }
        if (x >= y) {
            break;
        }
        for (const int sx : {x, -x}) {
            put(sx, y);
        }
        for (const int sx : {x, -x}) {
            put(sx, -y);
        }
        for (const int sy : {y, -y}) {
            put(sy, x);
        }
        for (const int sy : {y, -y}) {
            put(sy, -x);
        }
    }
    if (x == y) {
        put(x, y);
        put(-x, y);
        put(x, -y);
        put(-x, -y);
    }
}

void draw_circle_clipped(Screen& screen, int center_x, int center_y, int radius,
                         std::uint8_t color) {
    walk_circle(radius,
                [&](int dx, int dy) { set_pixel(screen, center_x + dx, center_y + dy, color); });
}

// The same steps and pixels as draw_circle_clipped, addressed from the centre. The first step
// (on the axes) and a step on the diagonals have only four distinct points; they are written
// once, since the writes are what this costs.
void draw_circle_unclipped(Screen& screen, int center_x, int center_y, int radius,
                           std::uint8_t color) {
    std::uint8_t* const center = pixel_address(screen, center_x, center_y);
    std::ptrdiff_t y = radius;
    std::ptrdiff_t y_rows = y * screen_width;
    center[y_rows] = color;
    center[-y_rows] = color;
    center[y] = color;
    center[-y] = color;
    std::ptrdiff_t x = 0;
    std::ptrdiff_t x_rows = 0;
    std::ptrdiff_t decision = 1 - y;
    for (;;) {
        ++x;
        x_rows += screen_width;
        if (decision < 0) {
            decision += 2 * x + 1;
        } else {
            --y;
            y_rows -= screen_width;
            decision += 2 * (x - y) + 1;
        }
        if (x >= y) {
            break;
        }
        center[y_rows + x] = color;
        center[y_rows - x] = color;
        center[-y_rows + x] = color;
        center[-y_rows - x] = color;
        center[x_rows + y] = color;
        center[x_rows - y] = color;
        center[-x_rows + y] = color;
        center[-x_rows - y] = color;
    }
    if (x == y) {
        center[y_rows + x] = color;
        center[y_rows - x] = color;
        center[-y_rows + x] = color;
        center[-y_rows - x] = color;
    }
}

// Every listed radius's stores as offsets from the centre, and as the points they stand for,
// one radius after the other: `first[r]` to `first[r + 1]` are radius r's.
struct CircleLists {
    static constexpr int total = [] {
        int count = 0;
        for (int radius = 0; radius < listed_radius_limit; ++radius) {
            walk_circle(radius, [&count](int, int) { ++count; });
        }
        return count;
    }();
    std::int32_t first[listed_radius_limit + 1] = {};
    std::int32_t offsets[total] = {};
    std::int8_t dx[total] = {};
    std::int8_t dy[total] = {};
};

constexpr CircleLists make_circle_lists() {
    CircleLists lists;
    int n = 0;
    for (int radius = 0; radius < listed_radius_limit; ++radius) {
        lists.first[radius] = n;
        walk_circle(radius, [&](int dx, int dy) {
            lists.offsets[n] = dy * screen_width + dx;
            lists.dx[n] = static_cast<std::int8_t>(dx);
            lists.dy[n] = static_cast<std::int8_t>(dy);
            ++n;
        });
    }
    lists.first[listed_radius_limit] = n;
    return lists;
}

constexpr CircleLists circle_lists = make_circle_lists();

// The same stores in two more orders, each radius's by dx rising and by dy rising, with where
// each value of dx or dy starts: a circle across one edge of the screen keeps one run of one of
// them, and one across a corner the shorter of the two, each point tested on the other axis.
struct SortedCircles {
    std::int32_t by_x[CircleLists::total] = {};
    std::int8_t by_x_dy[CircleLists::total] = {};
    std::int32_t by_y[CircleLists::total] = {};
    std::int8_t by_y_dx[CircleLists::total] = {};
    // x_start[r][d]: how many of radius r's points have a dx below d - r; the same for dy.
    int x_start[listed_radius_limit][2 * listed_radius_limit + 1] = {};
    int y_start[listed_radius_limit][2 * listed_radius_limit + 1] = {};
};

// By counting: how many points have each dx (and dy), where each value's run starts, and then
// each point put at its run's next place, in list order.
constexpr SortedCircles make_sorted_circles() {
    SortedCircles sorted;
    const CircleLists& lists = circle_lists;
    for (int radius = 0; radius < listed_radius_limit; ++radius) {
        const int first = lists.first[radius];
        const int last = lists.first[radius + 1];
        int* const x_start = sorted.x_start[radius];
        int* const y_start = sorted.y_start[radius];
        for (int k = first; k < last; ++k) {
            ++x_start[lists.dx[k] + radius + 1];
            ++y_start[lists.dy[k] + radius + 1];
        }
        for (int d = 1; d <= 2 * radius + 1; ++d) {
            x_start[d] += x_start[d - 1];
            y_start[d] += y_start[d - 1];
        }
        int x_next[2 * listed_radius_limit + 1] = {};
        int y_next[2 * listed_radius_limit + 1] = {};
        for (int d = 0; d <= 2 * radius; ++d) {
            x_next[d] = x_start[d];
            y_next[d] = y_start[d];
        }
        for (int k = first; k < last; ++k) {
            const int x_place = first + x_next[lists.dx[k] + radius]++;
            sorted.by_x[x_place] = lists.offsets[k];
            sorted.by_x_dy[x_place] = lists.dy[k];
            const int y_place = first + y_next[lists.dy[k] + radius]++;
            sorted.by_y[y_place] = lists.offsets[k];
            sorted.by_y_dx[y_place] = lists.dx[k];
        }
    }
    return sorted;
}

constexpr SortedCircles sorted_circles = make_sorted_circles();

// The small circles, which are most of a frame's, each as straight-line stores at offsets fixed
// when compiling: no loads of offsets and no loop whose end a predictor must guess.
constexpr int unrolled_radius_limit = 32;
static_assert(unrolled_radius_limit <= listed_radius_limit);

template <int Radius, std::size_t... K>
void paint_unrolled_circle(std::uint8_t* center, std::uint8_t color, std::index_sequence<K...>) {
    constexpr int first = circle_lists.first[Radius];
    ((center[circle_lists.offsets[first + static_cast<int>(K)]] = color), ...);
}

template <int Radius> void paint_unrolled_circle(std::uint8_t* center, std::uint8_t color) {
    constexpr int count = circle_lists.first[Radius + 1] - circle_lists.first[Radius];
    paint_unrolled_circle<Radius>(center, color, std::make_index_sequence<count>{});
}

using UnrolledCircle = void (*)(std::uint8_t*, std::uint8_t);

template <std::size_t... Radius>
constexpr std::array<UnrolledCircle, sizeof...(Radius)>
make_unrolled_circles(std::index_sequence<Radius...>) {
    return {&paint_unrolled_circle<static_cast<int>(Radius)>...};
}

constexpr auto unrolled_circles =
    make_unrolled_circles(std::make_index_sequence<unrolled_radius_limit>{});

// A glyph's rows spread over their eight pixels: byte c of a row's mask is 0xFF where pixel c
// is set, so a row is written with one masked store instead of eight tests.
struct alignas(64) GlyphMasks {
    std::uint64_t rows[glyph_size];
};

static_assert(glyph_size == sizeof(std::uint64_t));

GlyphMasks prepare_glyph(const Glyph& glyph) {
    GlyphMasks masks{};
    for (int row = 0; row < glyph_size; ++row) {
        std::uint8_t bytes[glyph_size];
        for (int column = 0; column < glyph_size; ++column) {
            bytes[column] = (glyph[row] & (0x80u >> column)) != 0 ? 0xFF : 0x00;
        }
        std::memcpy(&masks.rows[row], bytes, sizeof bytes);
    }
    return masks;
}

using MaskTable = std::array<GlyphMasks, 256>;

// Out of line, so that the first-use test in masks_for is all that draw_text carries.
[[gnu::noinline]] MaskTable prepare_font() {
    MaskTable masks{};
    for (int code = 0; code < 256; ++code) {
        masks[code] = prepare_glyph(glyph_for(static_cast<unsigned char>(code)));
    }
    return masks;
}

const GlyphMasks& masks_for(unsigned char character) {
    static const MaskTable table = prepare_font();
    return table[character];
}

void draw_glyph_unclipped(Screen& screen, int left, int top, const GlyphMasks& masks,
                          std::uint64_t fill) {
    std::uint8_t* const address = pixel_address(screen, left, top);
#pragma GCC unroll 8
    for (int row = 0; row < glyph_size; ++row) {
        std::uint64_t pixels;
        std::memcpy(&pixels, address + row * screen_width, sizeof pixels);
        pixels = (pixels & ~masks.rows[row]) | (fill & masks.rows[row]);
        std::memcpy(address + row * screen_width, &pixels, sizeof pixels);
    }
}

// Two glyphs side by side, a row of both in one sixteen-byte masked store: the counter's text,
// drawn every frame, is mostly pairs.
using Pair = std::uint64_t __attribute__((vector_size(16)));

void draw_glyph_pair_unclipped(Screen& screen, int left, int top, const GlyphMasks& first,
                               const GlyphMasks& second, std::uint64_t fill) {
    std::uint8_t* const address = pixel_address(screen, left, top);
    const Pair fills = {fill, fill};
#pragma GCC unroll 8
    for (int row = 0; row < glyph_size; ++row) {
        const Pair mask = {first.rows[row], second.rows[row]};
        Pair pixels;
        std::memcpy(&pixels, address + row * screen_width, sizeof pixels);
        pixels = (pixels & ~mask) | (fills & mask);
        std::memcpy(address + row * screen_width, &pixels, sizeof pixels);
    }
}

// Out of line, so that the loop over cells on the screen keeps its values in registers.
[[gnu::noinline]] void draw_glyph_clipped(Screen& screen, int left, int top, const Glyph& glyph,
                                          std::uint8_t color) {
    for (int row = 0; row < glyph_size; ++row) {
        for (int column = 0; column < glyph_size; ++column) {
            if ((glyph[row] & (0x80u >> column)) != 0) {
                set_pixel(screen, left + column, top + row, color);
            }
        }
    }
}

} // namespace

void set_pixel(Screen& screen, int x, int y, std::uint8_t color) {
    if (!on_screen(x, y)) {
        return;
    }
    *pixel_address(screen, x, y) = color;
}

void fill_screen(Screen& screen, std::uint8_t color) {
    screen.pixels.fill(color);
}

void draw_line(Screen& screen, int x1, int y1, int x2, int y2, std::uint8_t color) {
    // A line wholly beside the screen has no pixel to change.
    if (std::max(x1, x2) < 0 || std::min(x1, x2) >= screen_width || std::max(y1, y2) < 0 ||
        std::min(y1, y2) >= screen_height) {
        return;
    }
    // A straight run is the whole span between its end points, whichever way it is drawn.
    if (y1 == y2) {
        draw_horizontal(screen, x1, x2, y1, color);
    } else if (x1 == x2) {
        draw_vertical(screen, x1, y1, y2, color);
    } else if (std::abs(x2 - x1) == std::abs(y2 - y1)) {
        draw_diagonal(screen, x1, y1, x2, y2, color);
    } else if (on_screen(x1, y1) && on_screen(x2, y2)) {
        draw_bresenham<false>(screen, x1, y1, x2, y2, color);
    } else {
        draw_bresenham<true>(screen, x1, y1, x2, y2, color);
    }
}

void draw_circle(Screen& screen, int center_x, int center_y, int radius, std::uint8_t color) {
    if (radius < 0) {
        return;
    }
    // A circle that lies wholly off the screen has no pixel to change.
    if (center_x + radius < 0 || center_x - radius >= screen_width || center_y + radius < 0 ||
        center_y - radius >= screen_height) {
        return;
    }
    if (on_screen(center_x - radius, center_y - radius) &&
        on_screen(center_x + radius, center_y + radius)) {
        draw_circle_unclipped(screen, center_x, center_y, radius, color);
    } else {
        draw_circle_clipped(screen, center_x, center_y, radius, color);
    }
}

void draw_rectangle(Screen& screen, int left, int top, int right, int bottom, std::uint8_t color) {
    draw_line(screen, left, top, right, top, color);
    draw_line(screen, right, top, right, bottom, color);
    draw_line(screen, right, bottom, left, bottom, color);
    draw_line(screen, left, bottom, left, top, color);
}

void draw_text(Screen& screen, int x, int y, const char* text, std::uint8_t color) {
    const std::uint64_t fill = color * std::uint64_t{0x0101010101010101};
    const bool rows_on_screen = y >= 0 && y <= screen_height - glyph_size;
    for (int cell = 0; text[cell] != '\0'; ++cell) {
        const auto character = static_cast<unsigned char>(text[cell]);
        const int left = x + cell * glyph_size;
        if (rows_on_screen && left >= 0 && left <= screen_width - glyph_size) {
            if (left <= screen_width - 2 * glyph_size && text[cell + 1] != '\0') {
                draw_glyph_pair_unclipped(screen, left, y, masks_for(character),
                                          masks_for(static_cast<unsigned char>(text[cell + 1])),
                                          fill);
                ++cell;
            } else {
                draw_glyph_unclipped(screen, left, y, masks_for(character), fill);
            }
        } else {
            draw_glyph_clipped(screen, left, y, glyph_for(character), color);
        }
    }
}

void draw_listed_circle(Screen& screen, int center_x, int center_y, int radius,
                        std::uint8_t color) {
    std::uint8_t* const center = pixel_address(screen, center_x, center_y);
    if (radius < unrolled_radius_limit) {
        unrolled_circles[static_cast<std::size_t>(radius)](center, color);
        return;
    }
    const std::int32_t* offset = circle_lists.offsets + circle_lists.first[radius];
    const std::int32_t* const end = circle_lists.offsets + circle_lists.first[radius + 1];
    // Every list holds four stores and then groups of four.
    for (; offset != end; offset += 4) {
        center[offset[0]] = color;
        center[offset[1]] = color;
        center[offset[2]] = color;
        center[offset[3]] = color;
    }
}

namespace {
// `color` at each of `count` offsets from `base`, four at a time, the last four ending on the
// last offset and overlapping the ones before: a byte written twice in one colour is the same.
void store_at(std::uint8_t* base, const std::int32_t* offsets, int count, std::uint8_t color) {
    if (count < 4) {
        for (int k = 0; k < count; ++k) {
            base[offsets[k]] = color;
        }
        return;
    }
    const auto store_four = [&](const std::int32_t* at) {
        base[at[0]] = color;
        base[at[1]] = color;
        base[at[2]] = color;
        base[at[3]] = color;
    };
    for (int k = 0; k < count - 4; k += 4) {
        store_four(offsets + k);
    }
    store_four(offsets + count - 4);
}
} // namespace

void draw_listed_circle_clipped(Screen& screen, int center_x, int center_y, int radius,
                                std::uint8_t color) {
    const int first = circle_lists.first[radius];
    const auto bounds = [radius](int low, int high) {
        return std::pair{std::clamp(low + radius, 0, 2 * radius + 1),
                         std::clamp(high + radius, 0, 2 * radius + 1)};
    };
    // The points whose dx, and whose dy, keep them on the screen: a run of each sorted list.
    const auto [x_low, x_high] = bounds(-center_x, screen_width - center_x);
    const auto [y_low, y_high] = bounds(-center_y, screen_height - center_y);
    const std::ptrdiff_t center = std::ptrdiff_t{center_y} * screen_width + center_x;
    std::uint8_t* const pixels = screen.pixels.data();
    const SortedCircles& sorted = sorted_circles;
    const int* const x_start = sorted.x_start[radius];
    const int* const y_start = sorted.y_start[radius];
    // The runs' ends are read once: a byte stored through `pixels` might, for all a compiler
    // knows, change them.
    const int across_begin = first + x_start[x_low];
    const int across_end = first + x_start[x_high];
    if (y_low == 0 && y_high == 2 * radius + 1) { // only the left or right edge crossed
        store_at(pixels + center, sorted.by_x + across_begin, across_end - across_begin, color);
    } else if (x_low == 0 && x_high == 2 * radius + 1) { // only the top or bottom one
        const int down_begin = first + y_start[y_low];
        const int down_end = first + y_start[y_high];
        store_at(pixels + center, sorted.by_y + down_begin, down_end - down_begin, color);
    } else {
        // Across a corner: the shorter of the two runs, each point tested on the other axis.
        const int down_begin = first + y_start[y_low];
        const int down_end = first + y_start[y_high];
        if (across_end - across_begin <= down_end - down_begin) {
            for (int k = across_begin; k < across_end; ++k) {
                if (static_cast<unsigned>(center_y + sorted.by_x_dy[k]) < unsigned{screen_height}) {
                    pixels[center + sorted.by_x[k]] = color;
                }
            }
        } else {
            for (int k = down_begin; k < down_end; ++k) {
                if (static_cast<unsigned>(center_x + sorted.by_y_dx[k]) < unsigned{screen_width}) {
                    pixels[center + sorted.by_y[k]] = color;
                }
            }
        }
    }
}

void draw_run(Screen& screen, int x, int y, std::ptrdiff_t step, int count, std::uint8_t color) {
    if (step == 1) {
        fill_span(pixel_address(screen, x, y), count, color);
        return;
    }
    std::uint8_t* const address = pixel_address(screen, x, y);
    if (count < 8) {
        for (int k = 0; k < count; ++k) {
            address[k * step] = color;
        }
        return;
    }
    // Eight at a time, the last eight ending on the run's last pixel, overlapping the ones
    // before where the count is not a multiple of eight: a pixel written twice in one colour is
    // the same pixel, and the loop runs an eighth as often.
    const auto write_eight = [&](std::uint8_t* at) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            at[k * step] = color;
        }
    };
    for (int k = 0; k < count - 8; k += 8) {
        write_eight(address + k * step);
    }
    write_eight(address + (count - 8) * step);
}

} // namespace platform
