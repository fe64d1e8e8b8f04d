#include "platform/canvas_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using platform::CanvasPicture;
using platform::Screen;

std::vector<std::uint32_t> canvas_of(const CanvasPicture& picture) {
    return {picture.pixels(),
            picture.pixels() + static_cast<std::size_t>(picture.width()) * picture.height()};
}

TEST(CanvasPicture, WholeFactorsLeaveTheEnlargingToTheBrowser) {
    struct Case {
        int space_width, space_height;
        bool at_screen_pixels;
        CanvasPicture::Placement placed;
    };
    const Case cases[] = {
        {640, 480, false, {0, 0, 640, 480, 640}},
        {1920, 1080, false, {320, 60, 640, 480, 1280}},
        {1540, 1080, false, {130, 60, 640, 480, 1280}},
        {2560, 1440, false, {320, 0, 640, 480, 1920}},
        // A smooth step is drawn at the screen's own pixels.
        {1366, 768, false, {171, 0, 1024, 768, 1024}},
        // No space: nothing is shown.
        {0, 0, false, {0, 0, 640, 480, 0}},
        // Asked for the screen's pixels, a whole factor above 1 is drawn here too.
        {640, 480, true, {0, 0, 640, 480, 640}},
        {1920, 1080, true, {320, 60, 1280, 960, 1280}},
        {2560, 1440, true, {320, 0, 1920, 1440, 1920}},
        {1366, 768, true, {171, 0, 1024, 768, 1024}},
    };
    const Screen screen{};
    for (const Case& c : cases) {
        CanvasPicture picture;
        const CanvasPicture::Placement placed =
            picture.fit(screen, c.space_width, c.space_height, c.at_screen_pixels);
        const auto where = ::testing::Message() << c.space_width << " x " << c.space_height
                                                << (c.at_screen_pixels ? " at screen pixels" : "");
        EXPECT_EQ(picture.browser_enlarges(), placed.width == platform::screen_width &&
                                                  placed.height == platform::screen_height)
            << where;
        EXPECT_EQ(
            CanvasPicture::browser_enlarges(c.space_width, c.space_height, c.at_screen_pixels),
            picture.browser_enlarges())
            << where;
        EXPECT_EQ(placed.x, c.placed.x) << where;
        EXPECT_EQ(placed.y, c.placed.y) << where;
        EXPECT_EQ(placed.width, c.placed.width) << where;
        EXPECT_EQ(placed.height, c.placed.height) << where;
        EXPECT_EQ(placed.shown_width, c.placed.shown_width) << where;
        EXPECT_EQ(picture.width(), placed.width) << where;
        EXPECT_EQ(picture.height(), placed.height) << where;
        // The whole canvas is drawn once, as one area.
        EXPECT_EQ(picture.areas(),
                  (std::vector<platform::Rect>{{0, 0, placed.width, placed.height}}))
            << where;
    }
}

// Drawing only what changed, frame after frame, must leave the canvas as a fresh drawing of the
// last screen would, and draw nothing for an unchanged one.
TEST(CanvasPicture, ChangesDrawnAloneAddUpToTheWholePicture) {
    std::mt19937 random(7);
    struct Space {
        int width, height;
        bool at_screen_pixels;
    };
    for (const Space& space :
         {Space{1920, 1080, false}, Space{1366, 768, false}, Space{1920, 1080, true}}) {
        const auto where = ::testing::Message()
                           << space.width << " x " << space.height
                           << (space.at_screen_pixels ? " at screen pixels" : "");
        Screen screen{};
        CanvasPicture picture;
        picture.fit(screen, space.width, space.height, space.at_screen_pixels);
        for (int frame = 0; frame < 40; ++frame) {
            // A few figures' worth of small blocks, some on band and word edges.
            for (int block = 0; block < 6; ++block) {
                const int left = static_cast<int>(random() % 630);
                const int top = static_cast<int>(random() % 470);
                const auto colour = static_cast<std::uint8_t>(random() % 16);
                for (int y = top; y < top + 10; ++y) {
                    for (int x = left; x < left + 10; ++x) {
                        screen.pixels[static_cast<std::size_t>(y) * platform::screen_width + x] =
                            colour;
                    }
                }
            }
            picture.clear_areas();
            picture.show_changes(screen);
            EXPECT_FALSE(picture.areas().empty());
        }
        CanvasPicture fresh;
        fresh.fit(screen, space.width, space.height, space.at_screen_pixels);
        EXPECT_EQ(canvas_of(picture), canvas_of(fresh)) << where;

        picture.clear_areas();
        const platform::Rect none = picture.show_changes(screen);
        EXPECT_TRUE(picture.areas().empty()) << where;
        EXPECT_EQ(none.width * none.height, 0) << where;
    }
}

// The span of a frame's changes, in whole 8-pixel words and 16-row bands, covers every changed
// pixel and no more bands or words than those holding one.
TEST(CanvasPicture, ChangesSpanTheirWordsAndBands) {
    struct Case {
        std::vector<std::pair<int, int>> changed;
        platform::Rect span;
    };
    const Case cases[] = {
        {{{0, 0}}, {0, 0, 8, 16}},
        {{{639, 479}}, {632, 464, 8, 16}},
        {{{15, 16}, {16, 31}}, {8, 16, 16, 16}},
        // Far apart, in different bands: one rectangle around both.
        {{{100, 40}, {300, 200}}, {96, 32, 208, 176}},
        {{{0, 0}, {639, 479}}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        Screen screen{};
        CanvasPicture picture;
        picture.fit(screen, 1920, 1080);
        for (const auto& [x, y] : c.changed) {
            screen.pixels[static_cast<std::size_t>(y) * platform::screen_width + x] = 9;
        }
        const platform::Rect span = picture.show_changes(screen);
        const auto where = ::testing::Message() << "first change at " << c.changed[0].first << ", "
                                                << c.changed[0].second;
        EXPECT_EQ(span.x, c.span.x) << where;
        EXPECT_EQ(span.y, c.span.y) << where;
        EXPECT_EQ(span.width, c.span.width) << where;
        EXPECT_EQ(span.height, c.span.height) << where;
    }
}

} // namespace
