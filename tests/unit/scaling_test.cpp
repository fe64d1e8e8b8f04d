/*
 * Checks how the 640 by 480 picture is fitted into an output of another size, and then how it is
 * drawn there. The first two tests ask picture_scaling for the rectangle, the whole factor and the
 * smooth flag, from a table and over a sweep of sizes. The others draw through ScaledOutput, which
 * pairs a PictureScaler with a pixel buffer prefilled with a marker value, so that untouched
 * pixels can be told from drawn ones. They compare whole blocks, softened edges and partial
 * redraws with what the source screen calls for.
 */
#include "platform/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using platform::picture_scaling;
using platform::PictureScaler;
using platform::Rect;
using platform::Screen;

// The output size comes first, then the rectangle, factor and flag expected for it. When smooth is
// set, whole_factor is the enlargement made before scaling down to the rectangle, so it is the
// next factor up and not the one that fits.
struct ScalingCase {
    int output_width, output_height;
    int x, y, width, height;
    int whole_factor;
    bool smooth;
};

TEST(Scaling, ScreenSizesGetTheRuleSize) {
    // At 1366 by 768 a factor of 1 fills 480 / 768, about 62 %, so the height is filled instead:
    // 768 * 4 / 3 = 1024 wide, with (1366 - 1024) / 2 = 171 to the left. The threshold pairs
    // differ by one pixel: 480 / 564 is just above 85 % and stays crisp, 480 / 565 is just below.
    // An output without area gets an empty rectangle with factor 1.
    const ScalingCase cases[] = {
        {640, 480, 0, 0, 640, 480, 1, false},
        {1280, 960, 0, 0, 1280, 960, 2, false},
        {1920, 1080, 320, 60, 1280, 960, 2, false}, // x2 fills 89 % of the height: crisp
        {1400, 1000, 60, 20, 1280, 960, 2, false},
        {3840, 2160, 640, 120, 2560, 1920, 4, false}, // 89 %
        {2560, 1440, 320, 0, 1920, 1440, 3, false},
        {2560, 1600, 320, 80, 1920, 1440, 3, false}, // 90 %
        {1366, 768, 171, 0, 1024, 768, 2, true},     // x1 would fill 62 %
        {1919, 936, 335, 0, 1248, 936, 2, true},     // a maximised browser on a 1080p screen
        {1600, 900, 200, 0, 1200, 900, 2, true},
        {1280, 800, 107, 0, 1066, 800, 2, true},  // 4:3 of the height, rounded down
        {1279, 959, 0, 0, 1278, 959, 2, true},    // the height limits by a hair
        {1080, 1920, 0, 555, 1080, 810, 2, true}, // portrait: width limits
        // The 85 % threshold, with the height and then the width limiting.
        {1000, 564, 180, 42, 640, 480, 1, false},
        {1000, 565, 123, 0, 753, 565, 2, true},
        {752, 1000, 56, 260, 640, 480, 1, false},
        {753, 1000, 0, 218, 753, 564, 2, true},
        // Smaller than the picture: scaled down, with no enlargement first.
        {600, 400, 33, 0, 533, 400, 1, true},
        {320, 240, 0, 0, 320, 240, 1, true},
        {320, 400, 0, 80, 320, 240, 1, true},
        {639, 480, 0, 0, 639, 479, 1, true},
        {0, 480, 0, 0, 0, 0, 1, false},
        {640, -1, 0, 0, 0, 0, 1, false},
    };
    for (const ScalingCase& c : cases) {
        const platform::Scaling s = picture_scaling(c.output_width, c.output_height);
        SCOPED_TRACE(testing::Message() << c.output_width << "x" << c.output_height);
        EXPECT_EQ(s.destination.x, c.x);
        EXPECT_EQ(s.destination.y, c.y);
        EXPECT_EQ(s.destination.width, c.width);
        EXPECT_EQ(s.destination.height, c.height);
        EXPECT_EQ(s.whole_factor, c.whole_factor);
        EXPECT_EQ(s.smooth, c.smooth);
    }
}

// Over a sweep of sizes: inside, centred to the pixel, 4:3; either a whole factor filling at
// least 85 % of the limiting side, or that side filled exactly from the next whole factor.
TEST(Scaling, EveryOutputGetsACentredPictureByTheRule) {
    // Steps of 7 and 11 bring in odd sizes and many remainders, where rounding matters. The
    // assertions end the test at the first bad size, as one mistake would otherwise be reported
    // thousands of times.
    for (int output_width = 1; output_width <= 2600; output_width += 7) {
        for (int output_height = 1; output_height <= 1700; output_height += 11) {
            const platform::Scaling s = picture_scaling(output_width, output_height);
            const Rect& r = s.destination;
            SCOPED_TRACE(testing::Message() << output_width << "x" << output_height);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            // The inner bracket is the margin on the far side. The two margins may differ by one
            // pixel, when the space left over is odd.
            ASSERT_LE(std::abs((output_width - r.width - r.x) - r.x), 1);
            ASSERT_LE(std::abs((output_height - r.height - r.y) - r.y), 1);
            // Rounding a side down loses less than one pixel, which moves this difference by less
            // than 4. A picture of 1066 by 800 gives 3198 - 3200 = -2.
            ASSERT_LT(std::abs(r.width * 3 - r.height * 4), 4);
            // Compares the output's shape with 4:3 by cross multiplication, without division. 1080
            // by 1920 gives 3240 against 7680, so the width limits.
            const bool width_limits = output_width * 3 <= output_height * 4;
            const double limit = width_limits ? output_width : output_height;
            const double side = width_limits ? r.width : r.height;
            if (!s.smooth) {
                ASSERT_EQ(r.width, 640 * s.whole_factor);
                ASSERT_EQ(r.height, 480 * s.whole_factor);
                ASSERT_GE(side, 0.85 * limit);
                ASSERT_LE(side, limit);
            } else {
                ASSERT_EQ(side, limit);
                // The factor is the smallest whose enlargement is at least as wide as the result:
                // 1024 lies above 640 and not above 1280, so it is 2.
                ASSERT_LE(r.width, 640 * s.whole_factor);
                ASSERT_GT(r.width, 640 * (s.whole_factor - 1));
            }
        }
    }
}

// Distinct, easily told apart colours: palette index i is 0x00i0i0i0 scaled.
struct ScaledOutput {
    explicit ScaledOutput(int width, int height)
        : width(width), height(height), scaler(width, height, colours()),
          pixels(static_cast<std::size_t>(width) * height, 0xDEADBEEF) {}

    static const std::uint32_t (&colours())[platform::palette_size] {
        static std::uint32_t table[platform::palette_size];
        for (int index = 0; index < platform::palette_size; ++index) {
            // For indexes 0 to 15 the level runs from 0 to 255. Index 4 has level 0x44 and becomes
            // 0x0044BB1E. The top byte stays 0, so no such colour equals the 0xDEADBEEF the buffer
            // starts with.
            const std::uint32_t level = static_cast<std::uint32_t>(index) * 17;
            table[index] = (level << 16) | ((255 - level) << 8) | (level ^ 0x5A);
        }
        return table;
    }

    void draw(const Screen& screen, const Rect& target) {
        if (!target.empty()) {
            // The scaler gets the address of the target's own top left pixel, and the length of a
            // full output row in bytes, four per pixel. An empty target is skipped, since its
            // corner need not lie inside the buffer.
            scaler.draw(screen, target,
                        &pixels[static_cast<std::size_t>(target.y) * width + target.x], width * 4);
        }
    }
    void draw_all(const Screen& screen) { draw(screen, scaler.scaling().destination); }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    int width, height;
    PictureScaler scaler;
    std::vector<std::uint32_t> pixels;
};

Screen random_screen(unsigned seed) {
    Screen screen;
    std::mt19937 generator(seed);
    for (std::uint8_t& pixel : screen.pixels) {
        // mt19937 gives the same sequence on every platform, and the remainder keeps it so, where
        // a standard distribution might differ between libraries. A seed thus names one fixed
        // screen.
        pixel = static_cast<std::uint8_t>(generator() % 16);
    }
    return screen;
}

TEST(PictureScaler, AWholeFactorIsExactBlocks) {
    const Screen screen = random_screen(1);
    ScaledOutput output(1920, 1080);
    output.draw_all(screen);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            // The picture takes 1280 by 960 in the middle, in blocks of two by two: output 320 and
            // 321 show source column 0, and 322 starts column 1. Outside it the marker must
            // survive, which shows that drawing stays within its rectangle.
            const bool inside = x >= 320 && x < 1600 && y >= 60 && y < 1020;
            const std::uint32_t expected =
                inside ? ScaledOutput::colours()[screen.at((x - 320) / 2, (y - 60) / 2)]
                       : 0xDEADBEEF;
            ASSERT_EQ(output.at(x, y), expected) << x << "," << y;
        }
    }
}

// One edge between two colours, across each axis: pure colours on both sides and at most one
// blended output pixel between them, where the scale puts the edge.
TEST(PictureScaler, AnEdgeSoftensByAtMostOnePixel) {
    const std::uint32_t left_colour = ScaledOutput::colours()[4];
    const std::uint32_t right_colour = ScaledOutput::colours()[11];
    // All of these sizes are scaled smoothly; at a whole factor there would be no blending to
    // measure.
    const int sizes[][2] = {{1366, 768}, {1919, 936}, {1000, 565}, {600, 400}, {1279, 959}};
    for (const auto& size : sizes) {
        for (const int edge : {1, 213, 320, 639}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << ", edge " << edge);
            Screen across;
            Screen down;
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    across.pixels[static_cast<std::size_t>(y) * 640 + x] = x < edge ? 4 : 11;
                    // The row edge is scaled by 3 / 4 in whole numbers, so 639 becomes 479. Edge 1
                    // becomes 0 and leaves a screen of one colour, for which the expected edge
                    // below is 0 as well.
                    down.pixels[static_cast<std::size_t>(y) * 640 + x] = y < edge * 3 / 4 ? 4 : 11;
                }
            }
            ScaledOutput output(size[0], size[1]);
            const Rect d = output.scaler.scaling().destination;
            for (const bool horizontal : {true, false}) {
                output.draw_all(horizontal ? across : down);
                const int length = horizontal ? d.width : d.height;
                // At 1366 by 768, edge 213 falls at 213 * 1024 / 640 = 340.8. The same
                // whole-number row edge as in the drawing must be used here, or the two would
                // drift apart by part of a source row.
                const double expected_edge =
                    horizontal ? edge * d.width / 640.0 : (edge * 3 / 4) * d.height / 480.0;
                int blended = 0;
                // The length stands for no right colour seen yet. A left-coloured pixel is allowed
                // only while that holds, so the colours cannot alternate along the line.
                int first_right = length;
                for (int i = 0; i < length; ++i) {
                    const std::uint32_t pixel = horizontal ? output.at(d.x + i, d.y + d.height / 2)
                                                           : output.at(d.x + d.width / 2, d.y + i);
                    if (pixel == right_colour) {
                        first_right = std::min(first_right, i);
                    } else if (pixel != left_colour) {
                        ++blended;
                    } else {
                        ASSERT_EQ(first_right, length) << "left colour past the edge at " << i;
                    }
                }
                EXPECT_LE(blended, 1);
                EXPECT_LE(std::abs(first_right - expected_edge), 1.5);
            }
        }
    }
}

// Redrawing only where changed areas reach gives the same output as drawing it all again.
TEST(PictureScaler, RedrawingTheReachOfAChangeEqualsAFullDraw) {
    const int sizes[][2] = {{1920, 1080}, {1366, 768}, {1919, 936}, {600, 400}, {3840, 2160}};
    std::mt19937 generator(7);
    for (const auto& size : sizes) {
        ScaledOutput partial(size[0], size[1]);
        ScaledOutput whole(size[0], size[1]);
        Screen screen = random_screen(2);
        // The full draw gives the partial output a valid start, as later draws touch only the
        // reach of a change. Pixels that one of them misses stay stale until the final comparison,
        // unless a later change happens to cover them.
        partial.draw_all(screen);
        for (int change = 0; change < 40; ++change) {
            // Small areas, some at the picture's edges and corners.
            const int x = static_cast<int>(generator() % 4 == 0 ? (generator() % 2) * 630
                                                                : generator() % 640);
            const int y = static_cast<int>(generator() % 4 == 0 ? (generator() % 2) * 470
                                                                : generator() % 480);
            const Rect area{x, y, std::min(1 + static_cast<int>(generator() % 40), 640 - x),
                            std::min(1 + static_cast<int>(generator() % 40), 480 - y)};
            for (int row = area.y; row < area.y + area.height; ++row) {
                for (int column = area.x; column < area.x + area.width; ++column) {
                    screen.pixels[static_cast<std::size_t>(row) * 640 + column] =
                        static_cast<std::uint8_t>(generator() % 16);
                }
            }
            partial.draw(screen, partial.scaler.reach(area));
        }
        whole.draw_all(screen);
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        // The vectors are compared inside ASSERT_TRUE so that a mismatch does not print their
        // contents.
        ASSERT_TRUE(partial.pixels == whole.pixels);
        // An area without width has no reach. The product is tested because either side of the
        // result may be the one that is 0.
        const Rect none = partial.scaler.reach({5, 5, 0, 3});
        EXPECT_EQ(none.width * none.height, 0);
    }
}

} // namespace
