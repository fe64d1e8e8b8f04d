/*
 * Tests organism's drawing, motion and record keeping by comparing the exact sequence of graphics
 * and random calls with expected text lines. Recording captures the calls, and the helpers build
 * the expected lines from a record's size, colour and traits. Expectations that depend on the old
 * position are built before the method under test runs, since that method changes the record.
 * Tests that reach the random nudge first seed the generator so that the next draw is known.
 */
#include "tests/unit/recording.h"

#include "organism/organism.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using recording::make_organism;
using recording::Recording;
using recording::Traits;
using Lines = std::vector<std::string>;

// Writes a call as its name followed by space-separated values, such as "circle 50 60 10", to
// match the recorded text.
std::string call(const char* name, std::initializer_list<int> values) {
    std::string line = name;
    for (int value : values) {
        line += ' ' + std::to_string(value);
    }
    return line;
}

// The marks at (x, y) in the fixed order; in their own colours, or all in the black that the
// erase set before the body.
void append_marks(Lines& lines, const organism& o, int x, int y, bool erasing) {
    const int s = o.size;
    if (o.trait[0] == 1) {
        // putpixel takes its colour as an argument, so the erase must pass 0 here; the other marks
        // use the current colour and just skip setcolor.
        lines.push_back(call("putpixel", {x, y, erasing ? 0 : 6}));
    }
    if (o.trait[1] == 1) {
        if (!erasing) {
            lines.push_back(call("setcolor", {7}));
        }
        lines.push_back(call("circle", {x, y, s - 1}));
    }
    if (o.trait[2] == 1) {
        if (!erasing) {
            lines.push_back(call("setcolor", {4}));
        }
        // The arms reach 3 past the body radius: size 10 at (50, 60) gives a vertical line from y
        // 47 to 73.
        lines.push_back(call("line", {x, y - (s + 3), x, y + s + 3}));
        lines.push_back(call("line", {x - (s + 3), y, x + s + 3, y}));
    }
    if (o.trait[3] == 1) {
        if (!erasing) {
            lines.push_back(call("setcolor", {1}));
        }
        // The diagonals join the corners of the square around the body, for size 10 at (50, 60)
        // from (40, 50) to (60, 70).
        lines.push_back(call("line", {x - s, y - s, x + s, y + s}));
        lines.push_back(call("line", {x - s, y + s, x + s, y - s}));
    }
}

// Reads the record's current point, so it must be called before the record moves.
Lines erase_calls(const organism& o) {
    Lines lines = {call("setcolor", {0}), call("circle", {o.x, o.y, o.size})};
    append_marks(lines, o, o.x, o.y, true);
    return lines;
}

// Takes the point separately because the record still holds its old position when the expectation
// is built.
Lines figure_calls(const organism& o, int x, int y) {
    Lines lines = {call("setcolor", {o.color}), call("circle", {x, y, o.size})};
    append_marks(lines, o, x, y, false);
    return lines;
}

Lines joined(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Bit n of the number becomes trait n, so 6 (binary 0110) gives {0, 1, 1, 0} and 0 to 15 cover
// every combination.
Traits traits_of(int combination) {
    return {static_cast<std::int16_t>(combination & 1),
            static_cast<std::int16_t>(combination >> 1 & 1),
            static_cast<std::int16_t>(combination >> 2 & 1),
            static_cast<std::int16_t>(combination >> 3 & 1)};
}

// One figure written out in full, so that the generated expectations below rest on it.
TEST(Figure, AllFourMarksInOrder) {
    Recording recording;
    // The arguments are colour, x, y, xchange, ychange, size and traits. Placing the figure at its
    // own point makes the erase and the redraw share coordinates.
    organism o = make_organism(3, 50, 60, 0, 0, 10, {1, 1, 1, 1});
    o.place(50, 60);
    const Lines expected = {
        "setcolor 0",       "circle 50 60 10",  "putpixel 50 60 0", "circle 50 60 9",
        "line 50 47 50 73", "line 37 60 63 60", "line 40 50 60 70", "line 40 70 60 50",
        "setcolor 3",       "circle 50 60 10",  "putpixel 50 60 6", "setcolor 7",
        "circle 50 60 9",   "setcolor 4",       "line 50 47 50 73", "line 37 60 63 60",
        "setcolor 1",       "line 40 50 60 70", "line 40 70 60 50",
    };
    EXPECT_EQ(recording.take(), expected);
}

TEST(Figure, PlaceErasesAtTheOldPointAndDrawsAtTheNewForEveryMarkCombination) {
    for (int combination = 0; combination < 16; ++combination) {
        Recording recording;
        organism o = make_organism(5, 100, 120, 7, -4, 9, traits_of(combination));
        const Lines expected = joined(erase_calls(o), figure_calls(o, 300, 200));
        o.place(300, 200);
        EXPECT_EQ(recording.take(), expected) << "traits " << combination;
        EXPECT_EQ(o.x, 300);
        EXPECT_EQ(o.y, 200);
        EXPECT_EQ(o.xchange, 7) << "place leaves the velocity alone";
        EXPECT_EQ(o.ychange, -4);
    }
}

// The nudge is drawn between the body and the marks, and the step uses the velocity held before
// this move's nudge and limit.
TEST(Figure, MoveErasesStepsDrawsTheBodyNudgesThenDrawsTheMarks) {
    for (int combination = 0; combination < 16; ++combination) {
        Recording recording;
        // Makes the next draw from 10 come out as 0, the value that adds 3 to xchange.
        recording.seed(recording::seed_for_draw(10, 0));
        organism o = make_organism(8, 200, 150, 14, -3, 10, traits_of(combination));
        Lines expected = erase_calls(o);
        expected.push_back("setcolor 8");
        expected.push_back("circle 214 147 10");
        expected.push_back("random 10 0");
        organism at_new_point = o;
        at_new_point.x = 214;
        at_new_point.y = 147;
        append_marks(expected, at_new_point, 214, 147, false);
        o.move();
        EXPECT_EQ(recording.take(), expected) << "traits " << combination;
        EXPECT_EQ(o.x, 214);
        EXPECT_EQ(o.y, 147);
        // The threshold for size 10 is 18 - 10 = 8; 17 exceeds it and becomes 21 - 10 = 11, while
        // -3 is within the limit and stays.
        EXPECT_EQ(o.xchange, 11) << "14 + 3 from the nudge, then the limit for size 10";
        EXPECT_EQ(o.ychange, -3);
    }
}

// Where marks cross, the one drawn later shows at the centre.
TEST(Figure, CentrePixelShowsTheLastMarkDrawnThere) {
    struct Case {
        Traits traits;
        std::uint8_t centre;
    };
    // The inner circle has radius size - 1 and misses the centre, so the dot's 6 survives it; the
    // cross and then the diagonals pass through the centre and replace it.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0}, {{1, 0, 0, 0}, 6}, {{1, 1, 0, 0}, 6},
        {{1, 0, 1, 0}, 4}, {{1, 0, 0, 1}, 1}, {{1, 1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        Recording recording;
        organism o = make_organism(2, 400, 300, 0, 0, 12, c.traits);
        o.place(320, 240);
        EXPECT_EQ(recording.screen().at(320, 240), c.centre);
        // This point lies on the body circle, and the cross arm reaches 15 from the centre, so it
        // shows 4 with a cross and the body colour 2 without one.
        EXPECT_EQ(recording.screen().at(320 + 12, 240), c.traits[2] == 1 ? 4 : 2)
            << "the cross covers the body circle where it crosses it";
    }
}

TEST(Figure, DieEmptiesTheSlotErasesAndKeepsEveryOtherField) {
    Recording recording;
    organism o = make_organism(6, 30, 40, 3, 4, 7, {0, 1, 1, 0});
    // Nonzero turns and fertile would reveal a die() that reset them.
    o.turns = 12;
    o.fertile = 1;
    const Lines erase = erase_calls(o);
    organism before = o;
    o.die();
    EXPECT_EQ(recording.take(), erase);
    EXPECT_EQ(o.exist, 0);
    before.exist = 0;
    // The copy was taken before die() and had exist cleared by hand, so a byte comparison catches
    // a change in any other field.
    EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0) << "only exist changes";

    o.die();
    EXPECT_EQ(recording.take(), erase) << "dying again erases once more";
    EXPECT_EQ(o.exist, 0);
}

// --- Motion ---------------------------------------------------------------------------------

TEST(Motion, RnddirNudgesByOneDraw) {
    struct Case {
        std::int16_t draw, dx, dy;
    };
    // Draws 0 to 3 each shift one component by 3; draws 4 to 9 change nothing but still use up a
    // draw.
    const Case cases[] = {{0, 3, 0}, {1, -3, 0}, {2, 0, 3}, {3, 0, -3}, {4, 0, 0},
                          {5, 0, 0}, {6, 0, 0},  {7, 0, 0}, {8, 0, 0},  {9, 0, 0}};
    for (const Case& c : cases) {
        Recording recording;
        recording.seed(recording::seed_for_draw(10, c.draw));
        organism o = make_organism(1, 0, 0, 5, -5, 3);
        o.rnddir();
        EXPECT_EQ(o.xchange, 5 + c.dx) << "draw " << c.draw;
        EXPECT_EQ(o.ychange, -5 + c.dy) << "draw " << c.draw;
        // Exactly one draw is made and nothing is drawn on the screen.
        EXPECT_EQ(recording.take(), Lines{"random 10 " + std::to_string(c.draw)});
    }
}

// The velocity after one move with no nudge (a draw of 9).
std::pair<std::int16_t, std::int16_t> limited(std::int16_t size, std::int16_t xchange,
                                              std::int16_t ychange) {
    Recording recording;
    recording.seed(recording::seed_for_draw(10, 9));
    organism o = make_organism(4, 300, 200, xchange, ychange, size);
    o.move();
    return {o.xchange, o.ychange};
}

// The threshold T = 18 - size and the replacement 21 - size are three apart.
TEST(Motion, SpeedLimitAroundTheThreshold) {
    // Stops at 18 because a larger size makes the threshold negative, which the next test covers.
    for (std::int16_t size = 0; size <= 18; ++size) {
        const auto t = static_cast<std::int16_t>(18 - size);
        struct Case {
            int before, after;
        };
        // For size 10 the threshold is 8: a component of 8 stays, 9 jumps up to 11, and -9 goes to
        // -11. The comparison is strict, and a component over the limit ends up faster than the
        // threshold, not clamped to it.
        const Case cases[] = {{t, t}, {t + 1, t + 3}, {-t, -t}, {-(t + 1), -(t + 3)}, {0, 0}};
        for (const Case& c : cases) {
            const auto before = static_cast<std::int16_t>(c.before);
            const auto [x_after, y_after] = limited(size, before, before);
            EXPECT_EQ(x_after, c.after) << "size " << size << ", xchange " << c.before;
            EXPECT_EQ(y_after, c.after) << "size " << size << ", ychange " << c.before;
        }
    }
}

// Past size 18 the two tests of a component can both fire, in order.
TEST(Motion, SpeedLimitForLargeSizes) {
    struct Case {
        std::int16_t size;
        int expected[5]; // for components -5, -1, 0, 1, 5
    };
    // Take size 20, with threshold -2 and replacement 1: a component of 0 is above -2 and becomes
    // 1, which is below 2 and so becomes -1. At size 22 the replacement is itself negative, so 0
    // goes to -1 and then to 1. This only works out with the upper test first.
    const Case cases[] = {
        {18, {-3, -3, 0, 3, 3}}, {19, {-2, -2, 2, 2, 2}}, {20, {-1, -1, -1, -1, -1}},
        {21, {0, 0, 0, 0, 0}},   {22, {1, 1, 1, 1, 1}},   {30, {9, 9, 9, 9, 9}},
    };
    const std::int16_t components[5] = {-5, -1, 0, 1, 5};
    for (const Case& c : cases) {
        for (int index = 0; index < 5; ++index) {
            const auto [x_after, y_after] = limited(c.size, components[index], components[index]);
            EXPECT_EQ(x_after, c.expected[index])
                << "size " << c.size << ", xchange " << components[index];
            EXPECT_EQ(y_after, c.expected[index])
                << "size " << c.size << ", ychange " << components[index];
        }
    }
}

// A child is made at its parent's point with xchange 10; its first bounce puts it 20 to the
// left, reversed, and draws nothing: only the erase at the parent's point.
TEST(Motion, CollideXOnANewbornRecord) {
    Recording recording;
    organism child = make_organism(9, 100, 200, 10, 10, 7, {1, 0, 1, 0});
    const Lines erase = erase_calls(child);
    child.collide_x();
    EXPECT_EQ(recording.take(), erase);
    // The bounce steps back by twice the velocity, 100 - 2 x 10 = 80, and then flips its sign.
    EXPECT_EQ(child.x, 80);
    EXPECT_EQ(child.y, 200);
    EXPECT_EQ(child.xchange, -10);
    EXPECT_EQ(child.ychange, 10);
}

TEST(Motion, CollideYReflectsOnlyTheVerticalAxis) {
    Recording recording;
    organism o = make_organism(9, 100, 455, 4, 6, 7, {0, 0, 0, 1});
    const Lines erase = erase_calls(o);
    o.collide_y();
    EXPECT_EQ(recording.take(), erase);
    EXPECT_EQ(o.x, 100);
    // The same rule on the other axis: 455 - 2 x 6 = 443, with x and xchange untouched.
    EXPECT_EQ(o.y, 443);
    EXPECT_EQ(o.xchange, 4);
    EXPECT_EQ(o.ychange, -6);
}

// --- Record ---------------------------------------------------------------------------------

TEST(Record, InitiateStoresSevenFieldsMakesFertileAndLeavesTraitAndTurns) {
    organism o = make_organism(1, 2, 3, 4, 5, 6, {1, 0, 1, 1});
    // Set to values initiate would have to overwrite or preserve, so the checks below can tell a
    // written field from one left alone.
    o.fertile = 0;
    o.turns = 17;
    // The last two arguments are size and exist; zero for both shows that an empty record is
    // stored as given.
    o.initiate(11, -20, 399, -10, 14, 0, 0);
    EXPECT_EQ(o.color, 11);
    EXPECT_EQ(o.x, -20);
    EXPECT_EQ(o.y, 399);
    EXPECT_EQ(o.xchange, -10);
    EXPECT_EQ(o.ychange, 14);
    EXPECT_EQ(o.size, 0);
    EXPECT_EQ(o.exist, 0);
    EXPECT_EQ(o.fertile, 1) << "an empty slot is made fertile too";
    EXPECT_EQ(o.turns, 17);
    const Traits kept = {o.trait[0], o.trait[1], o.trait[2], o.trait[3]};
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments.
    EXPECT_EQ(kept, (Traits{1, 0, 1, 1}));
}

TEST(Record, BonusesForEveryTraitCombination) {
    for (int combination = 0; combination < 16; ++combination) {
        const Traits t = traits_of(combination);
        const organism o = make_organism(1, 0, 0, 0, 0, 5, t);
        // Trait 0 adds 2 and trait 1 takes 2 away, so having both cancels to 0; traits 2 and 3 do
        // the same for killbonus with 10.
        EXPECT_EQ(o.kidbonus(), 2 * t[0] - 2 * t[1]) << "traits " << combination;
        EXPECT_EQ(o.killbonus(), 10 * t[2] - 10 * t[3]) << "traits " << combination;
    }
}

TEST(Record, FertilitySwitchesAndVelocityNudges) {
    organism o = make_organism(1, 0, 0, 3, -4, 5);
    // Starting from -6 shows that infertile sets turns to 35; adding 35 would give 29.
    o.turns = -6;
    o.infertile();
    EXPECT_EQ(o.fertile, 0);
    EXPECT_EQ(o.turns, 35);
    o.refertile();
    EXPECT_EQ(o.fertile, 1);
    EXPECT_EQ(o.turns, 35) << "refertile leaves turns to the countdown";

    // The nudges are plain additions with no speed limit: xchange goes 3, 1, 3 and ychange -4, -2,
    // -4, each axis leaving the other alone.
    o.changex(-2);
    EXPECT_EQ(o.xchange, 1);
    o.changex(2);
    o.changey(2);
    EXPECT_EQ(o.ychange, -2);
    o.changey(-2);
    EXPECT_EQ(o.xchange, 3);
    EXPECT_EQ(o.ychange, -4);
}

} // namespace
