#include "platform/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using platform::picture_destination;

struct DestinationCase {
    int output_width, output_height;
    int x, y, width, height;
};

TEST(Scaling, DestinationForCommonAndAwkwardOutputs) {
    const DestinationCase cases[] = {
        {640, 480, 0, 0, 640, 480},         // exact fit
        {1280, 960, 0, 0, 1280, 960},       // exact double
        {1279, 959, 319, 239, 640, 480},    // one pixel short of double
        {1920, 1080, 320, 60, 1280, 960},   // height limits the factor
        {2560, 1440, 320, 0, 1920, 1440},   // factor 3, no band above or below
        {3840, 2160, 640, 120, 2560, 1920}, // factor 4
        {1080, 1920, 220, 720, 640, 480},   // portrait: width limits
        {320, 240, 0, 0, 320, 240},         // half size, scaled down exactly
        {400, 240, 40, 0, 320, 240},        // too small and wide: height limits
        {320, 400, 0, 80, 320, 240},        // too small and tall: width limits
        {639, 480, 0, 0, 639, 479},         // one column short: down, not up
        {800, 479, 81, 0, 638, 479},        // one row short
        {0, 480, 0, 0, 0, 0},
        {640, -1, 0, 0, 0, 0},
    };
    for (const DestinationCase& c : cases) {
        const platform::Rectangle r = picture_destination(c.output_width, c.output_height);
        EXPECT_EQ(r.x, c.x) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(r.y, c.y) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(r.width, c.width) << c.output_width << "x" << c.output_height;
        EXPECT_EQ(r.height, c.height) << c.output_width << "x" << c.output_height;
    }
}

// Over a sweep of sizes: the picture stays inside, centred to the pixel, as large as the rule
// allows, whole-factor when it fits and 4:3 to the rounding when it does not.
TEST(Scaling, EveryOutputGetsACentredPictureOfTheRightShape) {
    for (int output_width = 1; output_width <= 2000; output_width += 7) {
        for (int output_height = 1; output_height <= 1500; output_height += 11) {
            const platform::Rectangle r = picture_destination(output_width, output_height);
            SCOPED_TRACE(testing::Message() << output_width << "x" << output_height);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, output_width);
            ASSERT_LE(r.y + r.height, output_height);
            ASSERT_LE(std::abs((output_width - r.width - r.x) - r.x), 1);
            ASSERT_LE(std::abs((output_height - r.height - r.y) - r.y), 1);
            const int factor = std::min(output_width / 640, output_height / 480);
            if (factor >= 1) {
                ASSERT_EQ(r.width, 640 * factor);
                ASSERT_EQ(r.height, 480 * factor);
            } else {
                // One side touches the output's edge and the other is 4:3 of it, rounded down.
                ASSERT_TRUE(r.width == output_width || r.height == output_height);
                ASSERT_LT(std::abs(r.width * 3 - r.height * 4), 4);
            }
        }
    }
}

} // namespace
