#include "tests/unit/recording.h"

#include "sim/simulation.h"

#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using recording::make_organism;
using recording::Recording;
using Lines = std::vector<std::string>;

// A table of 30 empty slots, far from every margin, as a contest leaves them after deaths.
struct Table {
    organism aaa[slot_count] = {};
    Table() {
        for (organism& o : aaa) {
            o = make_organism(1, 300, 300, 0, 0, 5, {0, 0, 0, 0}, 0);
        }
    }
};

Lines slice(const Lines& lines, std::size_t from, std::size_t count) {
    return Lines(lines.begin() + static_cast<std::ptrdiff_t>(from),
                 lines.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Lines counter_calls(const std::string& number) {
    return {"outtextxy 5 5 \"ORGANISMS REMAINING:\"", "setcolor 0",
            "outtextxy 170 5 \"\\xb2\\xb2\\xb2\\xb2\\xb2\"", "setcolor 15",
            "outtextxy 170 5 \"" + number + "\""};
}

TEST(Driver, Getdec) {
    struct Case {
        std::int16_t value, digits;
    };
    const Case cases[] = {{-32768, 1}, {-5, 1}, {0, 1},   {2, 1},   {9, 1},    {10, 2},
                          {30, 2},     {99, 2}, {100, 3}, {999, 3}, {32767, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(getdec(c.value), c.digits) << c.value;
    }
}

TEST(Driver, CensusCountsLivingSlotsOnly) {
    Table table;
    EXPECT_EQ(census(table.aaa), 0);
    for (std::int16_t i : {0, 7, 29}) {
        table.aaa[i].exist = 1;
    }
    EXPECT_EQ(census(table.aaa), 3);
}

// Six draws per slot in the order size, ychange, xchange, y, x, colour, the empty slots
// included; nothing is drawn and turns is never written.
TEST(Driver, SeedingMakesItsDrawsInOrderAndFillsEverySlot) {
    Recording recording;
    Table table;
    for (std::int16_t i = 0; i < slot_count; ++i) {
        table.aaa[i] = make_organism(3, 1, 1, 1, 1, 20, {1, 1, 1, 1}, 1);
        table.aaa[i].fertile = 0;
        table.aaa[i].turns = static_cast<std::int16_t>(i);
    }
    recording.seed(99);
    seed_contest(table.aaa);
    const Lines lines = recording.take();
    ASSERT_EQ(lines.size(), 180u) << "nothing but the draws";
    const int bounds[6] = {17, 15, 15, 400, 400, 11};
    std::vector<int> values;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        int bound = 0;
        int value = 0;
        ASSERT_EQ(std::sscanf(lines[index].c_str(), "random %d %d", &bound, &value), 2)
            << lines[index];
        ASSERT_EQ(bound, bounds[index % 6]) << "draw " << index;
        values.push_back(value);
    }
    for (std::int16_t i = 0; i < slot_count; ++i) {
        const organism& o = table.aaa[i];
        const int* draw = &values[static_cast<std::size_t>(i) * 6];
        EXPECT_EQ(o.size, draw[0]) << "slot " << i;
        EXPECT_EQ(o.ychange, draw[1]) << "slot " << i;
        EXPECT_EQ(o.xchange, draw[2]) << "slot " << i;
        EXPECT_EQ(o.y, draw[3]) << "slot " << i;
        EXPECT_EQ(o.x, draw[4]) << "slot " << i;
        EXPECT_EQ(o.color, draw[5] + 1) << "slot " << i;
        EXPECT_EQ(o.exist, i < 4 ? 1 : 0) << "slot " << i;
        EXPECT_EQ(o.fertile, 1) << "slot " << i;
        for (std::int16_t h = 0; h < 4; ++h) {
            EXPECT_EQ(o.trait[h], 0) << "slot " << i << " trait " << h;
        }
        EXPECT_EQ(o.turns, i) << "slot " << i;
    }
}

TEST(Driver, CounterCallsForEveryCountItShows) {
    for (std::int16_t count = 2; count <= 30; ++count) {
        Recording recording;
        draw_counter(count);
        EXPECT_EQ(recording.take(), counter_calls(std::to_string(count)));
    }
}

// The 40 x 8 area at (170, 5) after the counter, against the new number drawn alone on a black
// screen: no pixel of the old number may survive the erase.
TEST(Driver, CounterAreaHoldsExactlyTheNewDigits) {
    struct Case {
        std::int16_t before, after;
    };
    const Case cases[] = {{10, 9}, {4, 3}, {30, 2}, {18, 11}, {28, 29}};
    for (const Case& c : cases) {
        Recording reference;
        platform::setcolor(15);
        platform::outtextxy(170, 5, std::to_string(c.after).c_str());
        int lit = 0;
        Recording recording;
        platform::setcolor(15);
        draw_counter(c.before);
        draw_counter(c.after);
        for (int y = 5; y < 13; ++y) {
            for (int x = 170; x < 210; ++x) {
                EXPECT_EQ(recording.screen().at(x, y), reference.screen().at(x, y))
                    << c.before << " then " << c.after << " at " << x << "," << y;
                lit += reference.screen().at(x, y) != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 0) << "the digits of " << c.after << " should show";
    }
}

// Whatever lay in the area, a figure's pixels included, the erase clears all five cells.
TEST(Driver, CounterEraseClearsTheWholeArea) {
    Recording recording;
    platform::setcolor(13);
    for (std::int16_t y = 5; y < 13; ++y) {
        platform::line(165, y, 215, y);
    }
    platform::setcolor(15);
    draw_counter(7);
    Recording reference;
    platform::setcolor(15);
    platform::outtextxy(170, 5, "7");
    for (int y = 5; y < 13; ++y) {
        for (int x = 170; x < 210; ++x) {
            EXPECT_EQ(recording.screen().at(x, y), reference.screen().at(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(recording.screen().at(210, 5), 13) << "the erase covers five cells, no more";
    EXPECT_EQ(recording.screen().at(169, 12), 13);
}

// An organism made infertile in frame F is infertile through the countdowns of frames F + 1 to
// F + 35 and fertile again from the countdown of frame F + 36; empty slots count down alike.
TEST(Driver, FertilityCountdownTimeline) {
    Table table;
    table.aaa[0].exist = 1;
    table.aaa[0].infertile();
    table.aaa[5].infertile(); // empty
    table.aaa[9].turns = -3;  // left over, already below 1
    table.aaa[9].fertile = 0;
    for (int frame = 1; frame <= 35; ++frame) {
        fertility_countdown(table.aaa);
        EXPECT_EQ(table.aaa[0].fertile, 0) << "frame F + " << frame;
        EXPECT_EQ(table.aaa[0].turns, 35 - frame) << "frame F + " << frame;
        EXPECT_EQ(table.aaa[5].fertile, 0) << "frame F + " << frame;
        EXPECT_EQ(table.aaa[9].fertile, 1) << "frame F + " << frame;
        EXPECT_EQ(table.aaa[9].turns, -3) << "frame F + " << frame;
    }
    fertility_countdown(table.aaa);
    EXPECT_EQ(table.aaa[0].fertile, 1) << "frame F + 36";
    EXPECT_EQ(table.aaa[5].fertile, 1) << "frame F + 36";
    EXPECT_EQ(table.aaa[0].turns, 0);
    fertility_countdown(table.aaa);
    EXPECT_EQ(table.aaa[0].turns, 0) << "turns stops at 0";
    EXPECT_EQ(table.aaa[0].fertile, 1);
}

// The bodies' circles of one organism step, as (x, y) pairs: erases and draws alike.
std::vector<std::pair<int, int>> body_circles(const Lines& lines, int size) {
    std::vector<std::pair<int, int>> found;
    for (const std::string& line : lines) {
        int x = 0, y = 0, radius = 0;
        if (std::sscanf(line.c_str(), "circle %d %d %d", &x, &y, &radius) == 3 && radius == size) {
            found.emplace_back(x, y);
        }
    }
    return found;
}

// With no velocity the step shows the clamp alone: each test reads the position the one before
// left, so a corner is placed twice; the limits themselves are not clamped.
TEST(Driver, EdgeClampBeforeTheMove) {
    using Points = std::vector<std::pair<int, int>>;
    struct Case {
        std::int16_t x, y;
        Points places; // the points placed at, in order
    };
    const Case cases[] = {
        {6, 200, {{10, 200}}},
        {7, 200, {}},
        {561, 200, {{545, 200}}},
        {560, 200, {}},
        {200, 6, {{200, 10}}},
        {200, 7, {}},
        {200, 461, {{200, 435}}},
        {200, 460, {}},
        {3, 470, {{10, 470}, {10, 435}}},
        {600, 2, {{545, 2}, {545, 10}}},
        {-400, -400, {{10, -400}, {10, 10}}},
    };
    for (const Case& c : cases) {
        Recording recording;
        recording.seed(recording::seed_for_draw(10, 9));
        organism o = make_organism(2, c.x, c.y, 0, 0, 6, {1, 0, 0, 1});
        organism_step(o);
        Points expected = {{c.x, c.y}};
        for (auto point : c.places) {
            expected.push_back(point); // drawn there
            expected.push_back(point); // and erased by the next place or the move
        }
        expected.push_back(expected.back()); // the move draws at the same point
        Points circles = body_circles(recording.take(), 6);
        // Limits that bounce (560 and 460) add the bounce's erase; it is not part of the clamp.
        circles.resize(std::min(circles.size(), expected.size()));
        EXPECT_EQ(circles, expected) << "from " << c.x << "," << c.y;
        EXPECT_EQ(o.xchange, 0);
        EXPECT_EQ(o.ychange, 0);
    }
}

// The bounce tests the moved position, x first; the limits 5 and 550 (450) themselves stay.
TEST(Driver, WallBounceAfterTheMove) {
    struct Case {
        std::int16_t x, y, xchange, ychange;
        std::int16_t x_after, y_after, xchange_after, ychange_after;
    };
    const Case cases[] = {
        {545, 200, 5, 0, 550, 200, 5, 0},     {545, 200, 6, 0, 539, 200, -6, 0},
        {10, 200, -5, 0, 5, 200, -5, 0},      {10, 200, -6, 0, 16, 200, 6, 0},
        {200, 440, 0, 10, 200, 450, 0, 10},   {200, 440, 0, 11, 200, 429, 0, -11},
        {200, 10, 0, -5, 200, 5, 0, -5},      {200, 10, 0, -6, 200, 16, 0, 6},
        {545, 440, 6, 11, 539, 429, -6, -11},
    };
    for (const Case& c : cases) {
        Recording recording;
        recording.seed(recording::seed_for_draw(10, 9));
        organism o = make_organism(2, c.x, c.y, c.xchange, c.ychange, 5);
        organism_step(o);
        EXPECT_EQ(o.x, c.x_after) << "from " << c.x << "," << c.y;
        EXPECT_EQ(o.y, c.y_after) << "from " << c.x << "," << c.y;
        EXPECT_EQ(o.xchange, c.xchange_after) << "from " << c.x << "," << c.y;
        EXPECT_EQ(o.ychange, c.ychange_after) << "from " << c.x << "," << c.y;
    }
    // At a corner collide_y erases where collide_x left the centre: reflected x, moved y.
    Recording recording;
    recording.seed(recording::seed_for_draw(10, 9));
    organism o = make_organism(2, 545, 440, 6, 11, 5);
    organism_step(o);
    const std::vector<std::pair<int, int>> expected = {
        {545, 440}, {551, 451}, {551, 451}, {539, 451}};
    EXPECT_EQ(body_circles(recording.take(), 5), expected);
}

// A normal frame: census, setcolor(15), the counter, each living slot's step in slot order
// (empty slots untouched, wherever they lie), the key test, the pause.
TEST(Driver, NormalFrameOrder) {
    Table table;
    table.aaa[3] = make_organism(4, 100, 100, 2, 1, 8);
    table.aaa[17] = make_organism(9, 400, 300, -1, 3, 6, {0, 1, 0, 0});
    table.aaa[20] = make_organism(5, 0, 0, 0, 0, 9, {0, 0, 0, 0}, 0); // empty, at the edge

    // The expected steps, made on copies with the same draws.
    Lines expected = {"setcolor 15"};
    const Lines counter = counter_calls("2");
    expected.insert(expected.end(), counter.begin(), counter.end());
    {
        Recording steps;
        steps.seed(2024);
        organism first = table.aaa[3];
        organism second = table.aaa[17];
        organism_step(first);
        organism_step(second);
        const Lines lines = steps.take();
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    expected.push_back("kbhit 0");
    expected.push_back("delay 30");

    Recording recording;
    recording.seed(2024);
    EXPECT_FALSE(run_frame(table.aaa, nullptr));
    EXPECT_EQ(recording.take(), expected);
    EXPECT_EQ(table.aaa[20].x, 0);
    EXPECT_EQ(recording.backend().elapsed_milliseconds(), 30u);

    recording.backend().press_key();
    EXPECT_TRUE(run_frame(table.aaa, nullptr));
    const Lines lines = recording.take();
    EXPECT_EQ(lines.back(), "kbhit 1") << "a waiting key ends the frame with no pause";
    EXPECT_EQ(recording.backend().elapsed_milliseconds(), 30u);
}

// The survivor screen, for one survivor and for none, then straight into the next contest's
// seeding: no countdown, counter, step, key test or pause in between.
TEST(Driver, SurvivorScreenThenANewContest) {
    struct Case {
        const char* name;
        bool survivor;
    };
    for (const Case& c : {Case{"one survivor", true}, Case{"none", false}}) {
        Table table;
        organism last = make_organism(7, 600, 20, 3, -2, 11, {1, 0, 1, 0});
        if (c.survivor) {
            table.aaa[12] = last;
        }
        table.aaa[29].turns = 20; // the countdown would lower it
        Recording recording;
        recording.backend().press_key(); // a key now is not tested in this frame
        EXPECT_FALSE(run_frame(table.aaa, nullptr)) << c.name;
        const Lines lines = recording.take();

        Lines expected = {"setcolor 15", "cleardevice", "rectangle 100 100 300 300",
                          "outtextxy 110 120 \"And the survivor is...\""};
        if (c.survivor) {
            Recording place;
            organism copy = last;
            copy.place(200, 210);
            const Lines placed = place.take();
            expected.insert(expected.end(), placed.begin(), placed.end());
        }
        expected.push_back("sleep 10");
        expected.push_back("cleardevice");
        ASSERT_EQ(lines.size(), expected.size() + 180) << c.name;
        EXPECT_EQ(slice(lines, 0, expected.size()), expected) << c.name;
        for (std::size_t index = expected.size(); index < lines.size(); ++index) {
            ASSERT_EQ(lines[index].rfind("random ", 0), 0u) << c.name << ": " << lines[index];
        }
        EXPECT_EQ(table.aaa[29].turns, 20) << c.name << ": no countdown";
        EXPECT_EQ(census(table.aaa), 4) << c.name;
        EXPECT_EQ(recording.backend().elapsed_milliseconds(), 10000u) << c.name;

        // The new contest's first frame shows 4, and only its key test finds the key.
        EXPECT_TRUE(run_frame(table.aaa, nullptr)) << c.name;
        const Lines next = recording.take();
        EXPECT_EQ(slice(next, 0, 6), [] {
            Lines start = {"setcolor 15"};
            const Lines counter = counter_calls("4");
            start.insert(start.end(), counter.begin(), counter.end());
            return start;
        }()) << c.name;
        EXPECT_EQ(table.aaa[29].turns, 19) << c.name;
    }
}

// Keeps the screen as it was shown at the last wait.
class ShownScreenBackend final : public platform::Backend {
  public:
    bool open_screen() override { return true; }
    void close_screen() override {}
    void wait(const platform::Screen& screen, bool, std::uint32_t milliseconds) override {
        shown = screen;
        waited = milliseconds;
    }
    bool key_waiting() override { return false; }
    std::int64_t seconds_now() override { return 0; }
    platform::Screen shown;
    std::uint32_t waited = 0;
};

// What is held for ten seconds: the frame, the caption and the survivor's whole figure at
// (200, 210) on a cleared screen; the old figure elsewhere is gone.
TEST(Driver, SurvivorScreenShowsFrameCaptionAndFigure) {
    const organism survivor = make_organism(7, 500, 400, 0, 0, 11, {1, 0, 1, 1});
    platform::Screen expected;
    {
        Recording reference;
        platform::rectangle(100, 100, 300, 300);
        platform::outtextxy(110, 120, "And the survivor is...");
        organism far_away = survivor;
        far_away.x = -1000;
        far_away.place(200, 210);
        expected = reference.screen();
    }
    ShownScreenBackend backend;
    platform::Context context;
    context.backend = &backend;
    platform::ContextBinding binding(context);
    platform::initgraph(nullptr, nullptr, "c:\\tc\\bgi");
    Table table;
    table.aaa[5] = survivor;
    table.aaa[5].place(500, 400); // on the screen before the contest ends
    platform::setcolor(15);       // as the frame does before its survivor test
    survivor_screen(table.aaa);
    EXPECT_EQ(backend.waited, 10000u);
    EXPECT_TRUE(backend.shown.pixels == expected.pixels);
    EXPECT_EQ(backend.shown.at(200, 210), 1) << "diagonals over the centre dot";
    EXPECT_EQ(backend.shown.at(100, 300), 15) << "the frame's corner";
    for (std::uint8_t pixel : context.screen.pixels) {
        ASSERT_EQ(pixel, 0) << "cleared after the hold";
    }
}

// Start-up: the generator seeded from the clock, the screen started, a contest seeded, then
// frames until a key is found; the screen is closed at the end.
TEST(Driver, StartUpAndEnd) {
    platform::HeadlessBackend backend(70000); // low 16 bits: 4464
    platform::Context context;
    context.backend = &backend;
    recording::CallRecorder recorder;
    context.observer = &recorder;
    platform::ContextBinding binding(context);
    int frames = 0;
    struct State {
        platform::HeadlessBackend* backend;
        int* frames;
    } state{&backend, &frames};
    simulation_observer observer;
    observer.user = &state;
    observer.frame_done = [](void* user, const organism*) {
        auto* s = static_cast<State*>(user);
        if (++*s->frames == 3) {
            s->backend->press_key();
        }
    };
    run_simulation(&observer);
    const Lines& lines = recorder.lines;
    ASSERT_GT(lines.size(), 190u);
    EXPECT_EQ(lines[0], "srand 4464");
    EXPECT_EQ(lines[1], "initgraph");
    for (std::size_t index = 2; index < 182; ++index) {
        ASSERT_EQ(lines[index].rfind("random ", 0), 0u) << lines[index];
    }
    EXPECT_EQ(lines[182], "setcolor 15");
    EXPECT_EQ(lines[183], "outtextxy 5 5 \"ORGANISMS REMAINING:\"");
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(slice(lines, lines.size() - 2, 2), (Lines{"kbhit 1", "closegraph"}));
    int pauses = 0;
    for (const std::string& line : lines) {
        pauses += line == "delay 30" ? 1 : 0;
    }
    EXPECT_EQ(pauses, 2);
}

} // namespace
