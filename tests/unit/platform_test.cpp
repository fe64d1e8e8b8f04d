/*
 * Checks the platform layer under the simulation: the random generator, the counter's decimal
 * digits, drawing into a screen held in memory, the text log of calls, and the exit when no screen
 * can be opened. Calls such as random, setcolor and kbhit take no context argument, so tests that
 * use them first bind one, through Recording or through a Context and a ContextBinding, and the
 * calls act on it while that binding lives. Most raster tests need no binding: they draw straight
 * into a Screen and inspect its pixels. Random draws are compared with next_rand run on a separate
 * copy of the state. The no-screen tests run in child processes, because the error they look for
 * ends the program.
 */
#include "tests/unit/recording.h"

#include "platform/call_log.h"
#include "platform/console.h"
#include "platform/decimal.h"
#include "platform/raster.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using recording::Recording;

// The portable generator of the ISO C standard, seed 1: the values every conforming copy of it
// gives.
TEST(Generator, FirstValuesForSeedOne) {
    Recording recording;
    platform::srand(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int value : expected) {
        EXPECT_EQ(platform::rand(), value);
    }
}

// next_rand advances the state passed to it, while rand advances the bound context's. Agreement
// over 1000 steps is what lets the later tests use next_rand on a local state as a model of the
// bound generator.
TEST(Generator, NextRandMatchesRand) {
    Recording recording;
    platform::srand(4242);
    std::uint32_t state = 4242;
    for (int count = 0; count < 1000; ++count) {
        ASSERT_EQ(platform::rand(), platform::next_rand(state));
    }
}

// Seed 1's first value is 16838; each case shows one property of (r * n) / 32768.
TEST(Generator, RandomScalesTheFirstValue) {
    struct Case {
        std::int16_t n;
        std::int16_t expected;
        const char* why;
    };
    // With r = 16838, n = 10 gives 168380 / 32768 = 5.14, so 5, and n = 400 gives 205.54, so 205.
    // For n = -1 the quotient is -0.51, which truncates to 0. For n = 32767 the product is
    // 551730746, far past 16 bits, and the quotient 16837.49 gives 16837.
    const Case cases[] = {
        {0, 0, "n = 0 is always 0"},
        {1, 0, "n = 1 is always 0"},
        {2, 1, "small n"},
        {10, 5, "small n"},
        {400, 205, "seeding's position range"},
        {-1, 0, "truncation toward zero, not -1"},
        {-3, -1, "truncation toward zero: -1.54 gives -1, not -2"},
        {32767, 16837, "the product needs 32 bits"},
        {-32768, -16838, "the product needs 32 bits, negative"},
    };
    Recording recording;
    for (const Case& c : cases) {
        // Reseeding for each case makes each one scale the same first value; without it the second
        // case would scale 5758 and the expected column would no longer hold.
        platform::srand(1);
        EXPECT_EQ(platform::random(c.n), c.expected) << "random(" << c.n << "): " << c.why;
    }
}

TEST(Generator, RandomStaysInItsRangeAndMakesOneDrawPerCall) {
    Recording recording;
    const std::int16_t bounds[] = {1, 2, 3, 4, 6, 8, 17, 400, 32767, -1, -2, -5, -32768};
    for (std::int16_t n : bounds) {
        platform::srand(7);
        // This copy of the state advances once per turn of the loop below. If random took two
        // draws for some bound, or skipped the draw for a bound such as 1 whose result is fixed,
        // the two sequences would part and the comparison would soon fail.
        std::uint32_t state = 7;
        std::int16_t lowest = 32767;
        std::int16_t highest = -32768;
        for (int count = 0; count < 20000; ++count) {
            const std::int16_t value = platform::random(n);
            const int r = platform::next_rand(state);
            // The product is taken in int, where even 32767 * -32768 fits, and narrowed only after
            // the division; narrowing the product first would lose its high bits.
            ASSERT_EQ(value, static_cast<std::int16_t>((r * n) / 32768)) << "n = " << n;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        // r is at most 32767, so the quotient never reaches n itself. A positive n gives 0 to n -
        // 1, so 6 gives 0 to 5; a negative n gives n + 1 to 0, so -5 gives -4 to 0.
        if (n >= 1) {
            EXPECT_GE(lowest, 0) << "n = " << n;
            EXPECT_LE(highest, n - 1) << "n = " << n;
        } else {
            EXPECT_GE(lowest, n + 1) << "n = " << n;
            EXPECT_LE(highest, 0) << "n = " << n;
        }
        // The two widest bounds are left out because 20000 draws cannot cover some 32768 values,
        // so their ends need not turn up. For 400 each value is expected about 50 times.
        if (n >= -5 && n <= 400) {
            // Small ranges are hit at both ends within this many draws.
            EXPECT_EQ(n >= 1 ? lowest : highest, 0) << "n = " << n;
            // The end away from zero is the highest value for a positive n and the lowest for a
            // negative one: 399 for 400, -4 for -5. For 1 and -1 both ends are 0.
            EXPECT_EQ(n >= 1 ? highest : lowest, n >= 1 ? n - 1 : n + 1) << "n = " << n;
        }
    }
}

// Draws taken together are calls of random one after the other: the same values, the same
// state after, and the same calls in the same order for an observer. Four of one bound (the
// flight gates) and three of different bounds (a contact's fights and mating gate).
TEST(Generator, DrawsTakenTogetherAreCallsOfRandom) {
    const std::int16_t bounds[] = {0, 1, 4, 6, 400, 32767, -1, -5, -32768};
    for (const std::uint32_t seed : {0u, 1u, 20157u, 0xFFFFFFFFu}) {
        for (const std::int16_t n : bounds) {
            // The three bounds differ in size and often in sign, so a grouped draw that applied
            // one bound to all, or mixed up their order, would show. For n = 32767 they are 32767,
            // -16376 and 6; for n = -32768 they are -32768, 16391 and 6.
            const std::int16_t mixed[3] = {n, static_cast<std::int16_t>(7 - n / 2), 6};
            recording::CallRecorder calls[2];
            platform::Context contexts[2];
            std::vector<std::int16_t> values[2];
            for (int way = 0; way < 2; ++way) {
                contexts[way].observer = &calls[way];
                contexts[way].generator_state = seed;
                // The binding lasts for one turn of the loop, so each way draws from its own
                // context, starting at the same seed and reporting to its own recorder. Way 0
                // makes seven single calls and way 1 makes the same seven draws in a group of four
                // and a group of three.
                platform::ContextBinding binding(contexts[way]);
                if (way == 0) {
                    for (int k = 0; k < 4; ++k) {
                        values[0].push_back(platform::random(n));
                    }
                    for (const std::int16_t bound : mixed) {
                        values[0].push_back(platform::random(bound));
                    }
                } else {
                    const platform::four_draws four = platform::random_four(n);
                    const platform::draws<3> three = platform::random_each<3>(mixed);
                    values[1].assign(std::begin(four.value), std::end(four.value));
                    values[1].insert(values[1].end(), std::begin(three.value),
                                     std::end(three.value));
                }
            }
            EXPECT_EQ(values[1], values[0]) << seed << ", " << n;
            EXPECT_EQ(contexts[1].generator_state, contexts[0].generator_state);
            EXPECT_EQ(calls[1].lines, calls[0].lines);
        }
    }
}

TEST(Generator, RandomizeUsesTheLowSixteenBitsOfTheTime) {
    // The number given to the headless backend is the time that randomize reads. Its upper half is
    // nonzero, so a seed that kept more than 16 bits would print a different number.
    platform::HeadlessBackend backend(0x12345678);
    platform::Context context;
    context.backend = &backend;
    recording::CallRecorder recorder;
    context.observer = &recorder;
    platform::ContextBinding binding(context);
    platform::randomize();
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "srand 22136"); // 0x5678
}

TEST(Decimal, EcvtWritesTheCounterValues) {
    for (std::int16_t value = 2; value <= 30; ++value) {
        // Both outputs start at -1, which neither check accepts, so a result that ecvt failed to
        // write cannot pass by chance.
        int point = -1;
        int negative = -1;
        const char* digits = platform::ecvt(value, getdec(value), &point, &negative);
        EXPECT_EQ(std::string(digits), std::to_string(value));
        EXPECT_EQ(point, getdec(value));
        EXPECT_EQ(negative, 0);
    }
}

// --- Raster ---------------------------------------------------------------------------------

int lit_pixels(const platform::Screen& screen) {
    // Any nonzero colour counts as lit and colour 0 as black. A pixel drawn twice counts once, so
    // the count measures the area covered and not the number of writes.
    int count = 0;
    for (std::uint8_t pixel : screen.pixels) {
        count += pixel != 0 ? 1 : 0;
    }
    return count;
}

TEST(Raster, CircleIsASymmetricOutlineOfItsRadius) {
    for (int radius = 0; radius <= 40; ++radius) {
        platform::Screen screen;
        const int cx = 320;
        const int cy = 240;
        platform::draw_circle(screen, cx, cy, radius, 9);
        for (int y = 0; y < platform::screen_height; ++y) {
            for (int x = 0; x < platform::screen_width; ++x) {
                if (screen.at(x, y) == 0) {
                    continue;
                }
                ASSERT_EQ(screen.at(x, y), 9);
                const int dx = x - cx;
                const int dy = y - cy;
                const double distance = std::sqrt(dx * dx + dy * dy);
                // A lit pixel must lie less than one pixel from the ideal circle, which rules out
                // strays and filling. It would not notice gaps; the symmetry and extreme point
                // checks below cover part of that.
                ASSERT_LT(std::fabs(distance - radius), 1.0)
                    << "r " << radius << " at " << x << "," << y;
                // The eight symmetric images are lit too.
                for (auto [sx, sy] : {std::pair{-dx, dy}, {dx, -dy}, {dy, dx}, {-dy, -dx}}) {
                    // Four reflections are enough for all eight images, because the scan also
                    // visits each image as a lit pixel in its own right and reflects it again.
                    // From (3, 1), for example, (-3, 1) is required, and from there (1, -3).
                    ASSERT_NE(screen.at(cx + sx, cy + sy), 0) << "r " << radius;
                }
            }
        }
        for (auto [x, y] : {std::pair{cx + radius, cy},
                            {cx - radius, cy},
                            {cx, cy + radius},
                            {cx, cy - radius}}) {
            EXPECT_EQ(screen.at(x, y), 9) << "extreme point of radius " << radius;
        }
        if (radius >= 1) {
            EXPECT_EQ(screen.at(cx, cy), 0) << "not filled, radius " << radius;
        }
    }
    // At radius 0 the four extreme points fall on the centre, so the circle must be exactly one
    // dot.
    platform::Screen screen;
    platform::draw_circle(screen, 100, 100, 0, 3);
    EXPECT_EQ(lit_pixels(screen), 1);
}

TEST(Raster, LineIncludesBothEndsAndIsOnePixelWide) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // The list has flat, upright, diagonal, shallow and steep lines, some drawn from either end,
    // and one whose ends coincide.
    const Case cases[] = {{10, 10, 60, 10}, {60, 10, 10, 10}, {10, 10, 10, 70},
                          {10, 10, 60, 60}, {60, 10, 10, 60}, {10, 10, 70, 31},
                          {70, 31, 10, 10}, {10, 10, 17, 90}, {5, 5, 5, 5}};
    for (const Case& c : cases) {
        platform::Screen screen;
        platform::draw_line(screen, c.x1, c.y1, c.x2, c.y2, 4);
        EXPECT_EQ(screen.at(c.x1, c.y1), 4);
        EXPECT_EQ(screen.at(c.x2, c.y2), 4);
        // A line one pixel wide takes one step along its longer axis per pixel, plus the starting
        // pixel. From 10,10 to 70,31 the spans are 60 and 21, so 61 pixels; from 5,5 to 5,5 there
        // is just 1.
        const int steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(lit_pixels(screen), steps + 1)
            << "line " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

// A shape that reaches past an edge shows exactly the on-screen part of the same shape drawn
// in full: compared against the shape moved wholly onto the screen.
TEST(Raster, ClippingKeepsExactlyTheOnScreenPart) {
    struct Case {
        const char* name;
        bool is_circle;
        int a, b, c, d; // circle: x, y, radius; line: x1, y1, x2, y2
        int shift_x, shift_y;
    };
    // Each shift must bring the shape wholly onto the screen, or the reference would be clipped
    // too. The sloping lines matter most: a clipper that worked out the slope again from the cut
    // end could light slightly different pixels than the full line does.
    const Case cases[] = {
        {"circle over the left edge", true, -5, 100, 20, 0, 200, 0},
        {"circle over the top edge", true, 320, -15, 20, 0, 0, 200},
        {"circle over the bottom right corner", true, 635, 470, 30, 0, -200, -200},
        {"circle centred off the screen", true, -10, 240, 25, 0, 200, 0},
        {"line from above the top left", false, -50, -30, 100, 80, 200, 200},
        {"line past the bottom right", false, 600, 470, 700, 500, -200, -200},
        {"steep line past the right edge", false, 630, 100, 660, 300, -200, 0},
    };
    for (const Case& c : cases) {
        platform::Screen clipped;
        platform::Screen whole;
        if (c.is_circle) {
            platform::draw_circle(clipped, c.a, c.b, c.c, 12);
            platform::draw_circle(whole, c.a + c.shift_x, c.b + c.shift_y, c.c, 12);
        } else {
            platform::draw_line(clipped, c.a, c.b, c.c, c.d, 12);
            platform::draw_line(whole, c.a + c.shift_x, c.b + c.shift_y, c.c + c.shift_x,
                                c.d + c.shift_y, 12);
        }
        int expected_lit = 0;
        for (int y = 0; y < platform::screen_height; ++y) {
            for (int x = 0; x < platform::screen_width; ++x) {
                // Moves a pixel of the reference back to where the clipped shape should have it.
                // The first circle, centred at x = -5 with radius 20, is redrawn at 195, so its
                // pixel at x = 215 maps to 15 and is expected, while x = 175 maps to -25 and is
                // skipped.
                const int original_x = x - c.shift_x;
                const int original_y = y - c.shift_y;
                if (whole.at(x, y) == 0 || original_x < 0 || original_y < 0 ||
                    original_x >= platform::screen_width || original_y >= platform::screen_height) {
                    continue;
                }
                ++expected_lit;
                EXPECT_EQ(clipped.at(original_x, original_y), 12) << c.name;
            }
        }
        EXPECT_GT(expected_lit, 0) << c.name;
        // The loop proves that the wanted pixels are there; equal counts prove that no others are,
        // such as marks left along the edge where the shape was cut.
        EXPECT_EQ(lit_pixels(clipped), expected_lit) << c.name;
    }
}

TEST(Raster, ShapesWhollyOffTheScreenOrAtExtremeCoordinates) {
    platform::Screen screen;
    platform::draw_circle(screen, -100, -100, 20, 5);
    // The radius is 32167, so the circle's box starts at 600 in both directions. Column 600 is on
    // the screen, but row 600 is below the last row, 479, so nothing may be lit.
    platform::draw_circle(screen, 32767, 32767, 32767 - 600, 5);
    // These three pixels are each one step outside: left of column 0, past column 639 and past row
    // 479.
    platform::set_pixel(screen, -1, 0, 5);
    platform::set_pixel(screen, 640, 0, 5);
    platform::set_pixel(screen, 0, 480, 5);
    platform::draw_line(screen, -32768, 1000, 32767, 1000, 5);
    EXPECT_EQ(lit_pixels(screen), 0);

    // Across the whole 16-bit range the diagonal still lands on the screen's own diagonal.
    platform::draw_line(screen, -32768, -32768, 32767, 32767, 5);
    // The ends are 65535 apart on each axis, a difference that does not fit in 16 bits. The line
    // crosses the screen where x equals y, and the 480 rows run out before the 640 columns, so 480
    // pixels are lit.
    EXPECT_EQ(lit_pixels(screen), platform::screen_height);
    for (int t = 0; t < platform::screen_height; ++t) {
        EXPECT_EQ(screen.at(t, t), 5);
    }
}

// Erasing is the same calls in colour 0, so a figure drawn and then erased leaves a black screen
// wherever it lies, straddling an edge or not, with every mark.
TEST(Raster, FigureDrawnThenErasedLeavesABlackScreen) {
    struct Case {
        std::int16_t x, y, size;
    };
    const Case cases[] = {{320, 240, 10}, {0, 0, 12},         {-3, 240, 8},   {639, 479, 16},
                          {645, 240, 9},  {320, -10, 11},     {320, 485, 10}, {2, 477, 5},
                          {300, 200, 0},  {-30000, 30000, 10}};
    for (const Case& c : cases) {
        Recording recording;
        // The organism starts at 100, 100 and is then placed at the case's position. The final
        // count covers the whole screen, so anything left behind at the starting point would fail
        // the test too.
        organism o = recording::make_organism(11, 100, 100, 0, 0, c.size, {1, 1, 1, 1});
        o.place(c.x, c.y);
        // Without this check a figure that was never drawn would pass as erased. The size is
        // widened by a few pixels at each edge; of the cases here only the one at -30000, 30000
        // falls outside and is not required to show.
        const bool on_screen = c.x > -c.size - 4 && c.x < 640 + c.size + 3 && c.y > -c.size - 4 &&
                               c.y < 480 + c.size + 3;
        if (on_screen) {
            EXPECT_GT(lit_pixels(recording.screen()), 0) << c.x << "," << c.y;
        }
        o.die();
        EXPECT_EQ(lit_pixels(recording.screen()), 0)
            << "figure at " << c.x << "," << c.y << " size " << c.size;
    }
}

// --- Call log -------------------------------------------------------------------------------

TEST(CallLog, FormatsEveryKindOfCall) {
    using platform::Call;
    using platform::CallKind;
    struct Case {
        Call call;
        const char* line;
    };
    // The kind decides how many numbers are printed, so circle keeps its last 0 while initgraph
    // prints none. In quoted text, the quote, the backslash, control bytes and bytes from 0x7f up
    // become a backslash, x and two lower-case hex digits; 0x7e still prints as itself. The 0xb2
    // bytes would show a sign extension, since char may be signed.
    const Case cases[] = {
        {{CallKind::srand, {65535}, nullptr}, "srand 65535"},
        {{CallKind::initgraph, {}, nullptr}, "initgraph"},
        {{CallKind::random, {-3, -1}, nullptr}, "random -3 -1"},
        {{CallKind::setcolor, {15}, nullptr}, "setcolor 15"},
        {{CallKind::circle, {-5, 10, 0}, nullptr}, "circle -5 10 0"},
        {{CallKind::line, {1, -2, 3, -32768}, nullptr}, "line 1 -2 3 -32768"},
        {{CallKind::putpixel, {200, 210, 6}, nullptr}, "putpixel 200 210 6"},
        {{CallKind::rectangle, {100, 100, 300, 300}, nullptr}, "rectangle 100 100 300 300"},
        {{CallKind::cleardevice, {}, nullptr}, "cleardevice"},
        {{CallKind::kbhit, {1}, nullptr}, "kbhit 1"},
        {{CallKind::delay, {30}, nullptr}, "delay 30"},
        {{CallKind::sleep, {10}, nullptr}, "sleep 10"},
        {{CallKind::closegraph, {}, nullptr}, "closegraph"},
        {{CallKind::outtextxy, {5, 5}, "ORGANISMS REMAINING:"},
         "outtextxy 5 5 \"ORGANISMS REMAINING:\""},
        {{CallKind::outtextxy, {170, 5}, "\xB2\xB2\xB2\xB2\xB2"},
         "outtextxy 170 5 \"\\xb2\\xb2\\xb2\\xb2\\xb2\""},
        {{CallKind::outtextxy, {0, 0}, "say \"hi\" \\ ok"},
         "outtextxy 0 0 \"say \\x22hi\\x22 \\x5c ok\""},
        {{CallKind::outtextxy, {-1, 0}, "\x1f \x7e\x7f\xff"},
         "outtextxy -1 0 \"\\x1f ~\\x7f\\xff\""},
        {{CallKind::outtextxy, {1, 2}, ""}, "outtextxy 1 2 \"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CallLog::format(c.call), c.line);
    }
}

TEST(CallLog, WritesOneLinePerCallWithNewlineEnds) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // The inner block ends the binding and the log before the file is read. The log must leave
        // the file open, because the test goes on to read it and closes it itself.
        platform::HeadlessBackend backend(0);
        platform::Context context;
        context.backend = &backend;
        platform::CallLog log(file);
        context.observer = &log;
        platform::ContextBinding binding(context);
        platform::srand(3);
        platform::initgraph(nullptr, nullptr, "c:\\tc\\bgi");
        platform::random(6);
        platform::outtextxy(170, 5, "9");
        platform::kbhit();
        platform::delay(30);
        platform::closegraph();
    }
    // A stream that has been written must be repositioned or flushed before it is read, and
    // reading has to start from the first line anyway.
    std::rewind(file);
    std::string text;
    for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) {
        text += static_cast<char>(ch);
    }
    std::fclose(file);
    // The log holds one draw, the first one after seed 3 with bound 6, and its value is worked out
    // separately here instead of being written in as a number.
    const int third_draw = recording::draws_after(3, {6})[0];
    EXPECT_EQ(text, "srand 3\ninitgraph\nrandom 6 " + std::to_string(third_draw) +
                        "\nouttextxy 170 5 \"9\"\nkbhit 0\ndelay 30\nclosegraph\n");
}

// --- No screen ------------------------------------------------------------------------------

class NoScreenBackend final : public platform::Backend {
  public:
    // Refusing to open is the one behaviour under test; the other members are neutral. wait
    // returns at once, so delays cost nothing, and the time is fixed at 0, which gives the srand 0
    // line expected of the whole program below.
    bool open_screen() override { return false; }
    void close_screen() override {}
    void wait(const platform::Screen&, bool, std::uint32_t) override {}
    bool key_waiting() override { return false; }
    std::int64_t seconds_now() override { return 0; }
};

// A regular expression, so the parentheses are escaped. The anchors make the message the entire
// error output: anything printed earlier, for instance by initgraph, would fail the match.
constexpr const char* graphics_error_line =
    "^BGI Error: Graphics not initialized \\(use 'initgraph'\\)\n$";

// Starting the screen reports nothing; the first drawing call, whichever it is, prints the
// graphics error on a line of its own and ends the program with status 255.
TEST(NoScreenDeathTest, FirstDrawingCallEndsTheProgram) {
    struct Case {
        const char* name;
        void (*call)();
    };
    const Case cases[] = {
        {"setcolor", [] { platform::setcolor(15); }},
        {"cleardevice", [] { platform::cleardevice(); }},
        {"circle", [] { platform::circle(10, 10, 5); }},
        {"line", [] { platform::line(0, 0, 5, 5); }},
        {"putpixel", [] { platform::putpixel(1, 1, 6); }},
        {"rectangle", [] { platform::rectangle(100, 100, 300, 300); }},
        {"outtextxy", [] { platform::outtextxy(5, 5, "ORGANISMS REMAINING:"); }},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so its exit does not end the test run. kbhit and
        // delay come before the drawing call to show that they get by without a screen. If the
        // drawing call returned, exit(0) would give status 0 instead of the expected 255.
        EXPECT_EXIT(
            {
                NoScreenBackend backend;
                platform::Context context;
                context.backend = &backend;
                platform::ContextBinding binding(context);
                std::int16_t driver = 0;
                std::int16_t mode = 0;
                platform::initgraph(&driver, &mode, "c:\\tc\\bgi");
                platform::kbhit();
                platform::delay(30);
                c.call();
                std::exit(0);
            },
            testing::ExitedWithCode(255), graphics_error_line)
            << c.name;
    }
}

// The calls are logged to the same stream, so the message must follow seeding's draws directly:
// the first frame's setcolor(15) is refused before anything is drawn.
TEST(NoScreenDeathTest, TheProgramStopsAtTheFirstFramesSetcolor) {
    // The pattern spells out the whole output: the seed, initgraph, exactly 180 draws and then the
    // error. No setcolor line may appear between the last draw and the message, so the refused
    // call must not reach the log.
    EXPECT_EXIT(
        {
            NoScreenBackend backend;
            platform::Context context;
            context.backend = &backend;
            platform::CallLog log(stderr);
            context.observer = &log;
            platform::ContextBinding binding(context);
            run_simulation(nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(255),
        "^srand 0\ninitgraph\n(random -?[0-9]+ -?[0-9]+\n){180}"
        "BGI Error: Graphics not initialized \\(use 'initgraph'\\)\n$");
}

} // namespace
