/*
 * Tests how find_changes turns the difference between two screens into rectangles to redraw and
 * into the exact bounds of the changed pixels. A table of small cases fixes how changed tiles are
 * joined into runs and runs into taller rectangles; a randomized test then checks on busy screens
 * that no change is missed. Both make their changes through change, starting from two equal
 * screens. PrintTo stands in the namespace of Rect because GoogleTest finds it there by
 * argument-dependent lookup.
 */
#include "platform/changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

namespace platform {

// Failures name the rectangles.
void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

} // namespace platform

namespace {

using platform::Changes;
using platform::find_changes;
using platform::Rect;
using platform::Screen;
using platform::Tiling;

// The tilings give the tile width and height, the number of unchanged tiles a run may bridge, and
// whether equal runs in successive rows are stacked. With whole, one tile covers the screen, so a
// single changed pixel yields a full-screen rectangle while the bounds stay exact.
constexpr Tiling window{16, 8, 0, true};
constexpr Tiling bands{8, 16, 4, false};
constexpr Tiling whole{640, 480};

// Adding 1 modulo 16 gives a colour that differs from the old one and stays in 0 to 15, with 15
// becoming 0. Sixteen changes of the same pixel would restore it. The coordinates are not checked,
// so x must be in 0 to 639 and y in 0 to 479.
void change(Screen& screen, int x, int y) {
    std::uint8_t& pixel = screen.pixels[static_cast<std::size_t>(y) * platform::screen_width + x];
    pixel = static_cast<std::uint8_t>((pixel + 1) & 15);
}

TEST(Changes, TilesRunsAndBounds) {
    struct Case {
        const char* what;
        Tiling tiling;
        std::vector<std::pair<int, int>> changed;
        std::vector<Rect> rects;
        Rect bounds;
    };
    std::vector<std::pair<int, int>> column;
    // 24 rows are three rows of 8-pixel tiles: stacked they make one rectangle 24 high, otherwise
    // three of 8.
    for (int y = 0; y < 24; ++y) {
        column.emplace_back(20, y);
    }
    std::vector<std::pair<int, int>> everything;
    // Changing the first and last pixel of each row touches only the outer tile columns, so the
    // rectangles leave the middle out although the bounds span the whole screen.
    for (int y = 0; y < 480; ++y) {
        everything.emplace_back(0, y);
        everything.emplace_back(639, y);
    }
    const Case cases[] = {
        {"nothing", window, {}, {}, {}},
        {"the first pixel", window, {{0, 0}}, {{0, 0, 16, 8}}, {0, 0, 1, 1}},
        {"the last pixel", window, {{639, 479}}, {{624, 472, 16, 8}}, {639, 479, 1, 1}},
        // Bounds to the pixel inside a word, whatever the tiles.
        {"inside one word", bands, {{9, 3}, {14, 3}}, {{8, 0, 8, 16}}, {9, 3, 6, 1}},
        {"one word's edges", whole, {{8, 7}, {15, 9}}, {{0, 0, 640, 480}}, {8, 7, 8, 3}},
        {"far apart", whole, {{100, 40}, {300, 200}}, {{0, 0, 640, 480}}, {100, 40, 201, 161}},
        // Runs in a row of tiles, and the gap they may bridge.
        {"next tiles", window, {{15, 0}, {16, 0}}, {{0, 0, 32, 8}}, {15, 0, 2, 1}},
        {"a tile apart", window, {{0, 0}, {32, 0}}, {{0, 0, 16, 8}, {32, 0, 16, 8}}, {0, 0, 33, 1}},
        {"four words apart", bands, {{0, 0}, {40, 15}}, {{0, 0, 48, 16}}, {0, 0, 41, 16}},
        {"five words apart",
         bands,
         {{0, 0}, {48, 0}},
         {{0, 0, 8, 16}, {48, 0, 8, 16}},
         {0, 0, 49, 1}},
        // A run below one just like it makes it taller; any other starts anew.
        {"a column", window, column, {{16, 0, 16, 24}}, {20, 0, 1, 24}},
        {"a column in bands",
         Tiling{16, 8},
         column,
         {{16, 0, 16, 8}, {16, 8, 16, 8}, {16, 16, 16, 8}},
         {20, 0, 1, 24}},
        {"a wider run below",
         window,
         {{16, 0}, {40, 0}, {16, 8}, {40, 8}, {50, 8}},
         {{16, 0, 32, 8}, {16, 8, 48, 8}},
         {16, 0, 35, 9}},
        {"only the run above joins",
         window,
         {{0, 0}, {48, 0}, {48, 8}, {0, 16}},
         {{0, 0, 16, 8}, {48, 0, 16, 16}, {0, 16, 16, 8}},
         {0, 0, 49, 17}},
        {"everything", window, everything, {{0, 0, 16, 480}, {624, 0, 16, 480}}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Screen shown{};
        Screen now{};
        for (const auto& [x, y] : c.changed) {
            change(now, x, y);
        }
        const Changes changes = find_changes(shown, now, c.tiling);
        // Vectors are compared element by element, so the order counts too: by the row in which a
        // rectangle starts, then from left to right. A rectangle that grows downwards keeps its
        // place, as {48, 0, 16, 16} does before {0, 16, 16, 8}.
        EXPECT_EQ(changes.rects, c.rects);
        EXPECT_EQ(changes.bounds, c.bounds);
    }
}

// Scattered changes on a busy screen: the rectangles hold every changed pixel, the bounds are
// the changed pixels' own, and copying the rectangles makes the screens equal.
TEST(Changes, RectsHoldEveryChangeAndCopyingThemCatchesUp) {
    // The standard fixes the sequence of mt19937 for a given seed, and the plain remainders add
    // nothing that depends on the library, so a failing round can be repeated.
    std::mt19937 random(11);
    for (const Tiling& tiling : {window, bands, whole, Tiling{32, 480, 1, true}}) {
        for (int round = 0; round < 20; ++round) {
            Screen shown;
            for (std::uint8_t& pixel : shown.pixels) {
                pixel = static_cast<std::uint8_t>(random() % 16);
            }
            Screen now = shown;
            // With no changes this stays a default Rect, which the bounds must then equal.
            Rect expected;
            // At most 11 changes are made, fewer than the 16 that would bring a pixel back to its
            // old colour, so even one hit repeatedly still differs and belongs in the expected
            // bounds.
            const int count = static_cast<int>(random() % 12);
            for (int index = 0; index < count; ++index) {
                const int x = static_cast<int>(random() % 640);
                const int y = static_cast<int>(random() % 480);
                change(now, x, y);
                expected = platform::unite(expected, {x, y, 1, 1});
            }
            const Changes changes = find_changes(shown, now, tiling);
            EXPECT_EQ(changes.bounds, expected);
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    if (shown.at(x, y) == now.at(x, y)) {
                        continue;
                    }
                    // Leaves the test at the first uncovered pixel instead of reporting each one.
                    // The right and bottom edges are exclusive; a rectangle may hold unchanged
                    // pixels as well, which the loop skips.
                    ASSERT_TRUE(std::any_of(changes.rects.begin(), changes.rects.end(),
                                            [&](const Rect& r) {
                                                return x >= r.x && x < r.right() && y >= r.y &&
                                                       y < r.bottom();
                                            }))
                        << x << "," << y;
                }
            }
            // Copying has to follow the search above: it makes shown equal to now, after which the
            // loop would find no changed pixel to check.
            for (const Rect& rect : changes.rects) {
                platform::copy_area(now, shown, rect);
            }
            EXPECT_TRUE(shown.pixels == now.pixels);
        }
    }
}

} // namespace
