// The encounter pass tests every partner's boxes at once and keeps the table's positions in rows
// between passes. Here it is held against a plain pass that tests one partner at a time with
// early exits, on random tables that include 16-bit extremes where the box sums wrap: both must
// make the same calls in the same order and leave the same table.
#include "tests/unit/recording.h"

#include "organism/wrap16.h"
#include "sim/box_test.h"
#include "sim/encounter.h"
#include "sim/simulation.h"

#include "platform/console.h"
#include "platform/generator.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using recording::Recording;

// The pass written the plain way: each partner in slot order, each comparison on its own.
namespace plain {

bool in_box(const organism& i, const organism& j, std::int16_t margin) {
    return i.getx() < wrap16(j.getx() + j.getsize() + i.getsize() + margin) &&
           wrap16(j.getx() - j.getsize() - i.getsize() - margin) < i.getx() &&
           i.gety() < wrap16(j.gety() + j.getsize() + i.getsize() + margin) &&
           wrap16(j.gety() - j.getsize() - i.getsize() - margin) < i.gety();
}

void flee(organism& i, const organism& j) {
    if (platform::random(4) == 0 && i.gety() > j.gety() && i.getsize() < j.getsize()) {
        i.changey(2);
    }
    if (platform::random(4) == 0 && i.gety() < j.gety() && i.getsize() < j.getsize()) {
        i.changey(-2);
    }
    if (platform::random(4) == 0 && i.getx() > j.getx() && i.getsize() < j.getsize()) {
        i.changex(2);
    }
    if (platform::random(4) == 0 && i.getx() < j.getx() && i.getsize() < j.getsize()) {
        i.changex(-2);
    }
}

void fight(organism* aaa, std::int16_t at_risk, std::int16_t other) {
    const std::int16_t bound =
        wrap16(5 - aaa[other].getsize() + aaa[at_risk].getsize() + aaa[at_risk].killbonus());
    if (platform::random(bound) <= 1 && aaa[at_risk].getfertile() == 1) {
        aaa[at_risk].die();
    }
}

void make_child(organism* aaa, std::int16_t k, std::int16_t i, std::int16_t j) {
    const organism& size_parent = platform::random(2) == 0 ? aaa[i] : aaa[j];
    std::int16_t newsize = wrap16(size_parent.getsize() + platform::random(4) - 2);
    if (newsize < 5) {
        newsize = 5;
    }
    const std::int16_t newcolor = platform::random(2) == 0 ? aaa[i].getcolor() : aaa[j].getcolor();
    aaa[k].initiate(newcolor, aaa[i].getx(), aaa[i].gety(), 10, 10, newsize, 1);
    for (std::int16_t h = 0; h < 4; ++h) {
        std::int16_t chance = 1;
        if (aaa[i].gettrait(h) == 1) {
            chance = wrap16(chance + 3);
        }
        if (aaa[j].gettrait(h) == 1) {
            chance = wrap16(chance + 3);
        }
        if (platform::random(8) < chance) {
            aaa[k].settrait(h);
        } else {
            aaa[k].unsettrait(h);
        }
    }
    aaa[k].collide_x();
    aaa[k].infertile();
}

bool birth_scan(organism* aaa, std::int16_t i, std::int16_t j) {
    std::int16_t numexist = 0;
    for (std::int16_t k = 0; k < slot_count; ++k) {
        if (wrap16(aaa[i].kidbonus() + aaa[j].kidbonus() + 2) < numexist) {
            return false;
        }
        if (aaa[k].getexist() != 0) {
            continue;
        }
        numexist = wrap16(numexist + 1);
        make_child(aaa, k, i, j);
    }
    return true;
}

void encounter(organism* aaa, std::int16_t i) {
    for (std::int16_t j = 0; j < slot_count; ++j) {
        if (j == i || aaa[j].getexist() == 0) {
            continue;
        }
        if (!in_box(aaa[i], aaa[j], 20)) {
            continue;
        }
        flee(aaa[i], aaa[j]);
        if (!in_box(aaa[i], aaa[j], 0)) {
            continue;
        }
        fight(aaa, j, i);
        fight(aaa, i, j);
        if (platform::random(6) > 1) {
            continue;
        }
        if (aaa[i].getfertile() != 1 || aaa[j].getfertile() != 1) {
            continue;
        }
        aaa[i].infertile();
        aaa[j].infertile();
        if (birth_scan(aaa, i, j)) {
            aaa[i].collide_x();
            aaa[j].collide_x();
        }
    }
}

// A frame of at least two living organisms, from the census to the pause.
void frame(organism* aaa) {
    platform::setcolor(15);
    const std::int16_t numexist = census(aaa);
    fertility_countdown(aaa);
    draw_counter(numexist);
    for (std::int16_t i = 0; i < slot_count; ++i) {
        if (aaa[i].getexist() == 0) {
            continue;
        }
        organism_step(aaa[i]);
        encounter(aaa, i);
    }
    platform::kbhit();
    platform::delay(30);
}

} // namespace plain

// Mostly crowded tables of small, fertile organisms, so that sightings, fights and litters are
// common; now and then a field takes any 16-bit value, where the box sums wrap.
class TableMaker {
  public:
    explicit TableMaker(std::uint32_t seed) : engine_(seed) {}

    void fill(organism* aaa) {
        const int crowd = pick(40, 300);
        const int living_percent = pick(20, 100);
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            organism& o = aaa[slot];
            o.color = near_or_any(1, 11);
            o.x = near_or_any(100, 100 + crowd);
            o.y = near_or_any(100, 100 + crowd);
            o.xchange = near_or_any(-20, 20);
            o.ychange = near_or_any(-20, 20);
            o.size = near_or_any(0, 30);
            o.exist = pick(1, 100) <= living_percent ? 1 : 0;
            o.fertile = pick(0, 3) != 0 ? 1 : 0;
            for (std::int16_t& trait : o.trait) {
                trait = static_cast<std::int16_t>(pick(0, 1));
            }
            o.turns = static_cast<std::int16_t>(pick(0, 36));
        }
    }

    std::uint32_t seed() { return static_cast<std::uint32_t>(pick(0, 65535)); }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

    std::int16_t near_or_any(int low, int high) {
        return static_cast<std::int16_t>(pick(0, 9) != 0 ? pick(low, high) : pick(-32768, 32767));
    }

    std::mt19937 engine_;
};

bool same_table(const organism* a, const organism* b) {
    return std::memcmp(a, b, sizeof(organism) * slot_count) == 0;
}

// Calls of one run from a copy of `start`, with the generator at `seed`.
template <typename Run>
std::vector<std::string> calls_of(const organism* start, organism* end, std::uint32_t seed,
                                  Run run) {
    std::memcpy(end, start, sizeof(organism) * slot_count);
    Recording recording;
    recording.seed(seed);
    run(end);
    return recording.take();
}

TEST(PartnerRows, EveryPassMakesThePlainPassesCalls) {
    TableMaker maker(1);
    int births = 0;
    for (int table = 0; table < 120; ++table) {
        organism start[slot_count];
        maker.fill(start);
        const std::uint32_t seed = maker.seed();
        for (std::int16_t i = 0; i < slot_count; ++i) {
            organism fast[slot_count];
            organism slow[slot_count];
            const auto fast_calls =
                calls_of(start, fast, seed, [i](organism* aaa) { encounter(aaa, i, nullptr); });
            const auto slow_calls =
                calls_of(start, slow, seed, [i](organism* aaa) { plain::encounter(aaa, i); });
            ASSERT_EQ(fast_calls, slow_calls) << "table " << table << ", pass of slot " << i;
            ASSERT_TRUE(same_table(fast, slow)) << "table " << table << ", pass of slot " << i;
            births += census(fast) > census(start) ? 1 : 0;
        }
    }
    EXPECT_GT(births, 200) << "the tables should make many litters";
}

// Rows kept across a whole frame: each organism's step moves it before its own pass and after the
// passes of the slots before it, and a litter moves slots both before and after.
TEST(PartnerRows, EveryFrameMakesThePlainFramesCalls) {
    TableMaker maker(2);
    for (int table = 0; table < 120; ++table) {
        organism start[slot_count];
        maker.fill(start);
        const std::uint32_t seed = maker.seed();
        organism fast[slot_count];
        organism slow[slot_count];
        std::memcpy(fast, start, sizeof start);
        std::memcpy(slow, start, sizeof start);
        for (int frame = 0; frame < 4 && census(fast) >= 2; ++frame) {
            const std::uint32_t frame_seed = seed + static_cast<std::uint32_t>(frame);
            organism fast_before[slot_count];
            organism slow_before[slot_count];
            std::memcpy(fast_before, fast, sizeof fast);
            std::memcpy(slow_before, slow, sizeof slow);
            const auto fast_calls = calls_of(fast_before, fast, frame_seed,
                                             [](organism* aaa) { run_frame(aaa, nullptr); });
            const auto slow_calls =
                calls_of(slow_before, slow, frame_seed, [](organism* aaa) { plain::frame(aaa); });
            ASSERT_EQ(fast_calls, slow_calls) << "table " << table << ", frame " << frame;
            ASSERT_TRUE(same_table(fast, slow)) << "table " << table << ", frame " << frame;
        }
    }
}

// A whole run keeps its partner rows from one frame to the next; frames run one at a time take
// them afresh. Both must run the same frames: every table after every frame the same, through
// survivor screens, on the program's table and on a variant's of 64 slots.
struct FrameTables {
    std::vector<std::vector<organism>> after;
    platform::HeadlessBackend* backend = nullptr;
    int slots = 0;
    int frames = 0;
};

simulation_observer recording_tables(FrameTables& tables) {
    simulation_observer observer{};
    observer.user = &tables;
    observer.frame_done = [](void* user, const organism* aaa) {
        auto& t = *static_cast<FrameTables*>(user);
        t.after.emplace_back(aaa, aaa + t.slots);
        if (static_cast<int>(t.after.size()) == t.frames) {
            t.backend->press_key();
        }
    };
    return observer;
}

FrameTables frames_of(std::uint16_t seed, const rules& variant, int frames, bool whole_run) {
    FrameTables tables;
    tables.slots = variant.slots;
    tables.frames = frames;
    platform::HeadlessBackend backend(seed);
    tables.backend = &backend;
    platform::Context context;
    context.backend = &backend;
    context.draw_pixels = false;
    platform::ContextBinding binding(context);
    const simulation_observer observer = recording_tables(tables);
    if (whole_run) {
        run_simulation(&observer, variant);
    } else {
        organism aaa[max_slot_count] = {};
        begin_run(aaa, &observer, variant);
        while (!run_frame(aaa, &observer, variant)) {
        }
    }
    return tables;
}

TEST(PartnerRows, AWholeRunKeepsItsRowsAndRunsTheFramesRunOneByOne) {
    rules wide = faithful_rules;
    wide.slots = 64;
    const struct {
        std::uint16_t seed;
        const rules* variant;
    } runs[] = {{5, &faithful_rules}, {20157, &faithful_rules}, {42, &wide}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.seed);
        const FrameTables kept = frames_of(run.seed, *run.variant, 3000, true);
        const FrameTables afresh = frames_of(run.seed, *run.variant, 3000, false);
        ASSERT_EQ(kept.after.size(), afresh.after.size());
        for (std::size_t frame = 0; frame < kept.after.size(); ++frame) {
            ASSERT_EQ(std::memcmp(kept.after[frame].data(), afresh.after[frame].data(),
                                  sizeof(organism) * kept.after[frame].size()),
                      0)
                << "frame " << frame + 1;
        }
    }
    // And from random tables, 16-bit extremes included, whose sums wrap: rows kept through the
    // frames must still be what copying the table would give.
    TableMaker maker(4);
    for (int table = 0; table < 60; ++table) {
        organism start[slot_count];
        maker.fill(start);
        const std::uint32_t seed = maker.seed();
        organism ends[2][max_slot_count] = {};
        std::uint32_t states[2] = {};
        for (const int keep : {0, 1}) {
            std::memcpy(ends[keep], start, sizeof start);
            Recording recording;
            recording.seed(seed);
            recording.context().observer = nullptr;
            kept_rows rows;
            for (int frame = 0; frame < 8 && census(ends[keep]) >= 2; ++frame) {
                if (keep == 1) {
                    run_frame(ends[keep], nullptr, faithful_rules, rows);
                } else {
                    run_frame(ends[keep], nullptr);
                }
            }
            states[keep] = recording.context().generator_state;
        }
        ASSERT_EQ(std::memcmp(ends[0], ends[1], sizeof ends[0]), 0) << "table " << table;
        ASSERT_EQ(states[0], states[1]) << "table " << table;
    }
}

} // namespace

namespace {

// Each way of testing the boxes this processor runs gives the portable test's bits, on random
// rows and queries with 16-bit extremes where the sums wrap, for tables of any size.
TEST(BoxTests, EveryInstructionSetGivesThePortableBits) {
    const auto tests = box_tests_here();
    ASSERT_STREQ(tests.front().name, "portable");
    EXPECT_EQ(widest_box_test.test, tests.back().test);
    std::mt19937 pick(20157);
    const auto number = [&pick]() -> std::int16_t {
        static constexpr std::int16_t extremes[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
        return pick() % 4 == 0 ? extremes[pick() % 7]
                               : static_cast<std::int16_t>(static_cast<int>(pick() % 700) - 30);
    };
    for (int round = 0; round < 2000; ++round) {
        partner_rows rows{};
        for (int lane = 0; lane < partner_rows::width; ++lane) {
            rows.x[lane] = number();
            rows.y[lane] = number();
            rows.size[lane] = number();
        }
        const box_query query{number(),
                              number(),
                              number(),
                              number(),
                              number(),
                              static_cast<std::int16_t>(1 + pick() % max_slot_count),
                              (std::uint64_t{pick()} << 32) | pick()};
        const box_bits expected = tests.front().test(rows, query);
        const auto slot = static_cast<std::int16_t>(pick() % max_slot_count);
        const std::int16_t x = number(), y = number(), size = number();
        partner_rows expected_rows = rows;
        tests.front().store(expected_rows, slot, x, y, size);
        for (const named_box_test& test : tests) {
            const box_bits bits = test.test(rows, query);
            ASSERT_EQ(bits.sight, expected.sight) << test.name << ", round " << round;
            ASSERT_EQ(bits.contact, expected.contact) << test.name << ", round " << round;
            // Its row store changes the one slot, as the portable one does, and no other lane.
            partner_rows stored = rows;
            test.store(stored, slot, x, y, size);
            ASSERT_EQ(std::memcmp(&stored, &expected_rows, sizeof stored), 0)
                << test.name << ", slot " << slot << ", round " << round;
        }
    }
}

// The frame loop built for each way gives the portable loop's frames: the same table, generator,
// picture and calls, both painted straight onto the screen and with every call watched.
TEST(BoxTests, EveryInstructionSetsFrameLoopRunsThePortableFrames) {
    const auto ways = box_tests_here();
    TableMaker maker(3);
    for (int table = 0; table < 60; ++table) {
        organism start[slot_count];
        maker.fill(start);
        const std::uint32_t seed = maker.seed();
        for (const bool watched : {false, true}) {
            organism expected[slot_count];
            std::uint32_t expected_state = 0;
            platform::Screen expected_screen;
            std::vector<std::string> expected_calls;
            for (const named_box_test& way : ways) {
                organism aaa[slot_count];
                std::memcpy(aaa, start, sizeof start);
                Recording recording;
                recording.seed(seed);
                if (!watched) {
                    recording.context().observer = nullptr;
                }
                for (int frame = 0; frame < 6 && census(aaa) >= 2; ++frame) {
                    run_frame_in(way, aaa, nullptr);
                }
                if (&way == &ways.front()) {
                    std::memcpy(expected, aaa, sizeof aaa);
                    expected_state = recording.context().generator_state;
                    expected_screen = recording.screen();
                    expected_calls = recording.take();
                    continue;
                }
                ASSERT_TRUE(same_table(aaa, expected)) << way.name << ", table " << table;
                ASSERT_EQ(recording.context().generator_state, expected_state) << way.name;
                ASSERT_TRUE(recording.screen().pixels == expected_screen.pixels) << way.name;
                ASSERT_EQ(recording.take(), expected_calls) << way.name << ", table " << table;
            }
        }
    }
}

} // namespace
