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
        CanvasPicture::Placement placed;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480, 640}},
        {1920, 1080, {320, 60, 640, 480, 1280}},
        {1540, 1080, {130, 60, 640, 480, 1280}},
        {2560, 1440, {320, 0, 640, 480, 1920}},
        // A smooth step is drawn at the screen's own pixels.
        {1366, 768, {171, 0, 1024, 768, 1024}},
        // No space: nothing is shown.
        {0, 0, {0, 0, 640, 480, 0}},
    };
    const Screen screen{};
    for (const Case& c : cases) {
        CanvasPicture picture;
        const CanvasPicture::Placement placed = picture.fit(screen, c.space_width, c.space_height);
        const auto where = ::testing::Message() << c.space_width << " x " << c.space_height;
        EXPECT_EQ(placed.x, c.placed.x) << where;
        EXPECT_EQ(placed.y, c.placed.y) << where;
        EXPECT_EQ(placed.width, c.placed.width) << where;
        EXPECT_EQ(placed.height, c.placed.height) << where;
        EXPECT_EQ(placed.shown_width, c.placed.shown_width) << where;
        EXPECT_EQ(picture.width(), placed.width) << where;
        EXPECT_EQ(picture.height(), placed.height) << where;
        // The whole canvas is drawn once, as one area.
        EXPECT_EQ(picture.areas(), (std::vector<std::int32_t>{0, 0, placed.width, placed.height}))
            << where;
    }
}

// Drawing only what changed, frame after frame, must leave the canvas as a fresh drawing of the
// last screen would, and draw nothing for an unchanged one.
TEST(CanvasPicture, ChangesDrawnAloneAddUpToTheWholePicture) {
    std::mt19937 random(7);
    for (const auto& [space_width, space_height] : {std::pair{1920, 1080}, std::pair{1366, 768}}) {
        Screen screen{};
        CanvasPicture picture;
        picture.fit(screen, space_width, space_height);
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
        fresh.fit(screen, space_width, space_height);
        EXPECT_EQ(canvas_of(picture), canvas_of(fresh)) << space_width << " x " << space_height;

        picture.clear_areas();
        picture.show_changes(screen);
        EXPECT_TRUE(picture.areas().empty());
    }
}

} // namespace
