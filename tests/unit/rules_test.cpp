/*
 * Plays the simulation under altered rule sets and checks that each altered rule shows where it
 * should. The sets start as faithful_rules and take NAME=VALUE assignments through
 * variant::set_rule. Single passes go through VariantPass, which puts two organisms in a table,
 * runs one encounter on a seeded generator and reads back the bounds of its draws and any
 * children. Whole runs go through watch_run, whose callbacks gather counts until a key press. The
 * last two tests work on the text side alone: the messages for refused assignments and files, and
 * the promise that a refusal leaves the rules as they were.
 */
#include "tests/unit/recording.h"

#include "sim/encounter.h"
#include "sim/simulation.h"
#include "variant/rule_table.h"
#include "variant/rules_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using recording::make_organism;
using recording::Recording;
using recording::Traits;

// An empty string from set_rule means the assignment was taken. A refusal is reported with the
// offending text but does not stop the test, so the caller still gets a rule set, without that
// change. Assignments are applied in order and checked one at a time; check_rules, which compares
// rules with each other, is not called here.
rules variant_of(const std::vector<const char*>& assignments) {
    rules r = faithful_rules;
    for (const char* assignment : assignments) {
        EXPECT_EQ(variant::set_rule(r, assignment), "") << assignment;
    }
    return r;
}

// Organism i in slot 0 and its partner j in slot 1, all other slots of a 64-slot table empty.
struct VariantPass {
    organism aaa[max_slot_count] = {};

    // Empty slots are full records with exist 0, parked at 600, 450, well away from the pairs the
    // tests place around 100, 100. Slots 0 and 1 are written last, over two of these fillers.
    VariantPass(organism i, organism j) {
        for (organism& o : aaa) {
            o = make_organism(1, 600, 450, 0, 0, 5, {0, 0, 0, 0}, 0);
        }
        aaa[0] = i;
        aaa[1] = j;
    }

    // The bounds of the draws of slot 0's pass under the variant.
    std::vector<int> run(const rules& r, std::uint32_t seed) {
        // The generator must be bound and seeded before encounter draws, and seeding through
        // Recording keeps the srand call out of the log. The rows are taken from the table as it
        // stands before the pass, with the same rules that encounter gets. The pass changes aaa in
        // place, so children() has something to find afterwards and a second run would start from
        // the changed table.
        Recording recording;
        recording.seed(seed);
        partner_rows rows;
        take_rows(rows, aaa, variant_source{&r});
        encounter(aaa, 0, rows, nullptr, variant_source{&r});
        std::vector<int> bounds;
        for (const std::string& line : recording.draws()) {
            int bound = 0;
            int value = 0;
            // A recorded line gives the bound and then the value drawn. Just the bound is kept,
            // since the rules feed the bounds while the values follow from the seed.
            std::sscanf(line.c_str(), "random %d %d", &bound, &value);
            bounds.push_back(bound);
        }
        return bounds;
    }

    // Starts at slot 2 because the parents hold 0 and 1, so any living organism further up was
    // born in the pass. The pointers lead into aaa and are good only as long as this VariantPass
    // lives.
    std::vector<const organism*> children() const {
        std::vector<const organism*> found;
        for (int k = 2; k < max_slot_count; ++k) {
            if (aaa[k].exist == 1) {
                found.push_back(&aaa[k]);
            }
        }
        return found;
    }
};

// The fight bounds and the boxes: each rule shows in the bounds of the draws it feeds, or in
// which draws are made at all.
TEST(Rules, FightBoundsAndBoxesFollowTheRules) {
    struct Case {
        const char* name;
        std::vector<const char*> sets;
        Traits j_traits;
        std::int16_t j_x; // i is at x 100; both at y 100, i of size 8, j of size 6
        std::vector<int> bounds;
    };
    // Two organisms in sight but not touching make just the four gate draws. A case expecting this
    // list therefore shows that sight was reached and contact was not, while an empty list shows
    // that even sight failed.
    const std::vector<int> flight = {4, 4, 4, 4};
    // Both distance tests are strict. With sizes 8 and 6 and a sight of 20, a distance of 34 is
    // not below 34, so nothing is drawn; sight 21 makes the limit 35 and the gates appear. With
    // contact=-5 the limit is 8 + 6 - 5 = 9, so a distance of 10 stays out of contact. Bonuses go
    // straight into the fight bound: 3 + 10 = 13 for trait 2, and 3 - 4 = -1 for trait 3 at -4,
    // which is logged as a negative bound.
    const Case cases[] = {
        // In contact: four flight gates, j's fight (5 - 8 + 6 + bonus), i's (5 - 6 + 8), the
        // mating gate; seeds below are chosen so that nobody dies and no mating happens.
        {"program's", {}, {0, 0, 1, 0}, 100, {4, 4, 4, 4, 13, 7, 6}},
        {"trait 2 knocked out", {"trait2.kill=0"}, {0, 0, 1, 0}, 100, {4, 4, 4, 4, 3, 7, 6}},
        {"trait 2 doubled", {"trait2.kill=20"}, {0, 0, 1, 0}, 100, {4, 4, 4, 4, 23, 7, 6}},
        {"trait 3's bonus", {"trait3.kill=-4"}, {0, 0, 0, 1}, 100, {4, 4, 4, 4, -1, 7, 6}},
        {"a bonus for trait 0", {"trait0.kill=7"}, {1, 0, 0, 0}, 100, {4, 4, 4, 4, 10, 7, 6}},
        {"both bonuses add up", {"trait0.kill=7"}, {1, 0, 1, 0}, 100, {4, 4, 4, 4, 20, 7, 6}},
        {"fight base", {"fight.base=9"}, {0, 0, 1, 0}, 100, {4, 4, 4, 4, 17, 11, 6}},
        // Sight: 8 + 6 + 20 apart is out of sight; a wider margin sees it, not touching.
        {"out of sight", {}, {0, 0, 0, 0}, 134, {}},
        {"wider sight", {"sight=21"}, {0, 0, 0, 0}, 134, flight},
        {"no sight", {"sight=0"}, {0, 0, 0, 0}, 114, {}},
        // Contact: 8 + 6 apart is out of contact; one more pixel of margin touches.
        {"out of contact", {}, {0, 0, 0, 0}, 114, flight},
        {"wider contact", {"contact=1"}, {0, 0, 0, 0}, 114, {4, 4, 4, 4, 3, 7, 6}},
        {"narrower contact", {"contact=-5"}, {0, 0, 0, 0}, 110, flight},
    };
    for (const Case& c : cases) {
        const rules r = variant_of(c.sets);
        organism i = make_organism(3, 100, 100, 0, 0, 8);
        organism j = make_organism(4, c.j_x, 100, 0, 0, 6, c.j_traits);
        // Infertile partners: whatever the draws, nobody dies and nobody mates.
        i.infertile();
        j.infertile();
        VariantPass pass(i, j);
        EXPECT_EQ(pass.run(r, 1), c.bounds) << c.name;
    }
}

// A seed whose seven contact draws spare both organisms and open the mating gate.
std::uint32_t mating_seed(std::int16_t bound_j, std::int16_t bound_i) {
    // The first four draws are left free. Draws 4 and 5 are the two fights, where 2 or more spares
    // the organism, and draw 6 is the mating gate. Both fight bounds must be at least 3: with 3
    // only the value 2 will do, and with less no seed would fit and first_seed, which has no upper
    // limit, would search forever.
    return recording::first_seed(
        {4, 4, 4, 4, bound_j, bound_i, 6},
        [](const std::vector<std::int16_t>& d) { return d[4] >= 2 && d[5] >= 2 && d[6] <= 1; });
}

// Litters, inheritance, mutation and the infertile period, from one mating in a table with room
// for any litter.
TEST(Rules, LittersAndChildrenFollowTheRules) {
    using Children = std::vector<const organism*>;
    struct Case {
        const char* name;
        std::vector<const char*> sets;
        Traits i_traits, j_traits;
        int children;
        std::function<void(const Children&, const VariantPass&)> check;
    };
    // The returned check holds its own copy of the allowed sizes, as it is called long after the
    // argument is gone. With no children its loop would pass without testing anything, which is
    // why the number of children is asserted before it runs.
    const auto sizes_in = [](std::vector<int> allowed) {
        return [allowed](const Children& children, const VariantPass&) {
            for (const organism* child : children) {
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), child->size), allowed.end())
                    << "size " << child->size;
            }
        };
    };
    const auto all_traits = [](std::int16_t wanted) {
        return [wanted](const Children& children, const VariantPass&) {
            for (const organism* child : children) {
                for (int h = 0; h < trait_count; ++h) {
                    EXPECT_EQ(child->trait[h], wanted) << "trait " << h;
                }
            }
        };
    };
    // A litter is the base plus one plus the parents' bonuses. The program's base of 2 gives 3
    // children, a base of -1 gives none, and a trait 0 bonus of 5 carried by both parents gives 2
    // + 1 + 5 + 5 = 13. With mutation.low=5 and a span of 1 the draw can only be 0, so a child is
    // 6 + 5 = 11 or 8 + 5 = 13. A minimum size of 12 lifts every child, since the largest possible
    // is 8 + 1 = 9.
    const Case cases[] = {
        // Sizes 8 and 6: a child takes one of them plus -2 to +1, at least 5.
        {"program's", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, sizes_in({5, 6, 7, 8, 9})},
        {"litter base + 1", {"litter.base=3"}, {0, 0, 0, 0}, {0, 0, 0, 0}, 4, nullptr},
        {"litter base 0", {"litter.base=0"}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1, nullptr},
        {"no litter", {"litter.base=-1"}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, nullptr},
        {"trait 0's bonus per parent",
         {"trait0.litter=5"},
         {1, 0, 0, 0},
         {1, 0, 0, 0},
         13,
         nullptr},
        // Trait 2 beside trait 3 keeps the fight bound of a carrier fit for sparing it.
        {"trait 3 given a litter bonus",
         {"trait3.litter=1"},
         {0, 0, 0, 0},
         {0, 0, 1, 1},
         4,
         nullptr},
        {"no inheritance",
         {"inherit.none=0", "inherit.each=0"},
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         3,
         all_traits(0)},
        {"every trait for all", {"inherit.none=8"}, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, all_traits(1)},
        {"minimum size", {"child.min_size=12"}, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, sizes_in({12})},
        {"fixed mutation",
         {"mutation.low=5", "mutation.span=1"},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         3,
         sizes_in({11, 13})},
        {"longer infertility",
         {"infertile=50"},
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         3,
         [](const Children& children, const VariantPass& pass) {
             for (const organism* child : children) {
                 EXPECT_EQ(child->turns, 50);
             }
             EXPECT_EQ(pass.aaa[0].turns, 50);
             EXPECT_EQ(pass.aaa[1].turns, 50);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rules r = variant_of(c.sets);
        const organism i = make_organism(3, 100, 100, 0, 0, 8, c.i_traits);
        const organism j = make_organism(4, 100, 100, 0, 0, 6, c.j_traits);
        VariantPass pass(i, j);
        // These two sums must match the bounds encounter will draw with, or the seed picked from
        // them would open a different course of events. The 5 is the program's fight base, so a
        // case that set fight.base would need it here too. Without bonuses they give 3 for j and 7
        // for i.
        const auto bound_j = static_cast<std::int16_t>(5 - 8 + 6 + j.killbonus(r));
        const auto bound_i = static_cast<std::int16_t>(5 - 6 + 8 + i.killbonus(r));
        // The seed search is an argument, so it finishes with its scratch contexts before run
        // binds a Recording of its own.
        const std::vector<int> bounds = pass.run(r, mating_seed(bound_j, bound_i));
        const Children children = pass.children();
        ASSERT_EQ(static_cast<int>(children.size()), c.children);
        // Seven draws per child, the size mutation's drawn from its span.
        // (The pass goes on with the children as partners, who may draw more after them.)
        ASSERT_GE(bounds.size(), 7 + 7 * children.size());
        // The first seven draws belong to the contact, and each child then takes seven, the second
        // of them for its size. The span is therefore expected at 8, 15, 22 and so on. The size
        // assertion above keeps these indexes inside the vector.
        for (std::size_t child = 0; child < children.size(); ++child) {
            EXPECT_EQ(bounds[7 + 7 * child + 1], r.mutation_span);
        }
        if (c.check) {
            c.check(children, pass);
        }
    }
}

TEST(Rules, SpeedLimitFollowsItsRules) {
    struct Case {
        std::vector<const char*> sets;
        std::int16_t size, xchange, after;
    };
    // Each pair stands on either side of a threshold. At size 10 a threshold of 28 keeps a speed
    // of 18, which is 28 - 10, and cuts 19. A cut speed becomes the limit less the size, 40 - 10 =
    // 30, and keeps its sign, so -9 turns into -30 even though that is faster than before.
    const Case cases[] = {
        {{}, 10, 9, 11},
        {{}, 10, 8, 8},
        {{"speed.threshold=28"}, 10, 18, 18},
        {{"speed.threshold=28"}, 10, 19, 11},
        {{"speed.limit=40"}, 10, 9, 30},
        {{"speed.limit=40"}, 10, -9, -30},
    };
    for (const Case& c : cases) {
        const rules r = variant_of(c.sets);
        Recording recording;
        // A nudge of 4 to 9 leaves the velocity alone.
        recording.seed(recording::seed_for_draw(10, 5));
        organism o = make_organism(1, 200, 200, c.xchange, 0, c.size);
        o.move(r);
        EXPECT_EQ(o.xchange, c.after) << c.xchange << " at size " << c.size;
    }
}

int census_of(const organism* aaa, int slots) {
    return static_cast<int>(
        std::count_if(aaa, aaa + slots, [](const organism& o) { return o.exist == 1; }));
}

// Whole runs: the table's size and the founders.
struct RunWatch {
    // The counts cover the whole run: most_living is the highest census at the end of a frame,
    // highest_slot stays -1 until a living organism is seen, and founders gets one entry per
    // contest. The backend pointer leads to a local of watch_run and is of use during the run
    // only.
    const rules* variant = nullptr;
    platform::HeadlessBackend* backend = nullptr;
    int frames_wanted = 0;
    int frames = 0;
    int most_living = 0;
    int highest_slot = -1;
    std::vector<int> founders;
};

RunWatch watch_run(const rules& r, std::uint16_t seed, int frames) {
    platform::HeadlessBackend backend(seed);
    platform::Context context;
    context.backend = &backend;
    context.draw_pixels = false;
    RunWatch watch;
    watch.variant = &r;
    watch.backend = &backend;
    watch.frames_wanted = frames;
    simulation_observer observer;
    observer.user = &watch;
    // The callbacks capture nothing and reach the watch through the user pointer. They look at all
    // max_slot_count slots, not at the variant's own number, so that an organism placed past the
    // end of a smaller table is noticed.
    observer.contest_seeded = [](void* user, const organism* aaa) {
        auto& w = *static_cast<RunWatch*>(user);
        w.founders.push_back(census_of(aaa, max_slot_count));
    };
    observer.frame_done = [](void* user, const organism* aaa) {
        auto& w = *static_cast<RunWatch*>(user);
        w.most_living = std::max(w.most_living, census_of(aaa, max_slot_count));
        for (int slot = 0; slot < max_slot_count; ++slot) {
            if (aaa[slot].exist == 1) {
                w.highest_slot = std::max(w.highest_slot, slot);
            }
        }
        // The equality makes the key press happen once, even if more frames are finished after it.
        if (++w.frames == w.frames_wanted) {
            w.backend->press_key();
        }
    };
    platform::ContextBinding binding(context);
    run_simulation(&observer, r);
    return watch;
}

TEST(Rules, TablesFillTheirSlotsAndContestsStartWithTheirFounders) {
    struct Case {
        std::vector<const char*> sets;
        int slots, founders;
    };
    const Case cases[] = {
        {{}, 30, 4},
        {{"slots=60"}, 60, 4},
        {{"slots=15"}, 15, 4},
        {{"founders=8"}, 30, 8},
        {{"slots=64", "founders=64"}, 64, 64},
    };
    for (const Case& c : cases) {
        const rules r = variant_of(c.sets);
        // Some seed's run fills the whole table, and none goes past it.
        int most_living = 0;
        // Whether a table fills up is a matter of chance, so up to 40 seeds are tried and the loop
        // ends at the first full table. The slot and founder checks apply to each run made on the
        // way, and to every contest within it.
        for (std::uint16_t seed = 0; seed < 40 && most_living < c.slots; ++seed) {
            const RunWatch watch = watch_run(r, seed, 3000);
            most_living = std::max(most_living, watch.most_living);
            EXPECT_LT(watch.highest_slot, c.slots) << "seed " << seed;
            ASSERT_FALSE(watch.founders.empty());
            for (int count : watch.founders) {
                EXPECT_EQ(count, c.founders) << "seed " << seed;
            }
        }
        EXPECT_EQ(most_living, c.slots) << c.slots << " slots";
    }
}

TEST(Rules, BadRulesAreRefusedWithTheRuleAndItsRange) {
    struct Case {
        const char* assignment;
        const char* message;
    };
    const Case cases[] = {
        {"slots=65", "rule slots: 65 is outside its range (a whole number from 2 to 64)"},
        {"slots=1", "rule slots: 1 is outside its range (a whole number from 2 to 64)"},
        {"trait2.kill=x", "rule trait2.kill: 'x' is not a whole number (a whole number from "
                          "-100 to 100)"},
        {"trait2.kill=", "rule trait2.kill: '' is not a whole number (a whole number from -100 "
                         "to 100)"},
        {"infertile=99999999999999999999",
         "rule infertile: 99999999999999999999 is outside its range (a whole number from 0 to "
         "1000)"},
        {"slots", "'slots' is not NAME=VALUE"},
    };
    // The rules are made afresh for each case, so one case cannot hide a change left by another.
    // The twenty-digit number shows that a value too large for an integer is reported as out of
    // range, with its digits as written, and not as malformed.
    for (const Case& c : cases) {
        rules r = faithful_rules;
        EXPECT_EQ(variant::set_rule(r, c.assignment), c.message);
        EXPECT_EQ(r, faithful_rules) << "a refused rule changes nothing";
    }
    rules r = faithful_rules;
    // Searching backwards from position 0 finds the text only at the very start, so this compares
    // a prefix and leaves the rest of the list of rule names open.
    EXPECT_EQ(variant::set_rule(r, "trait9.kill=1")
                  .rfind("unknown rule 'trait9.kill' (the "
                         "rules: trait0.kill, ",
                         0),
              0u);
    EXPECT_EQ(variant::set_rule(r, "slots=10"), "");
    EXPECT_EQ(variant::check_rules(r), "");
    // set_rule judges a rule by itself and accepts 11 founders. That they exceed the 10 slots
    // comes out only in check_rules, which must therefore run after all assignments are in.
    EXPECT_EQ(variant::set_rule(r, "founders=11"), "");
    EXPECT_EQ(variant::check_rules(r), "rule founders: 11 is outside its range (a whole number "
                                       "from 2 to slots, here 10)");
}

TEST(Rules, FilesAreReadWholeOrNotAtAll) {
    struct Case {
        const char* text;
        const char* problem; // empty when it reads
        const char* described;
    };
    const Case cases[] = {
        {"", "", ""},
        {"# the knock-out\ntrait2.kill = 0\nslots = 60\n", "", "trait2.kill=0, slots=60"},
        {"[trait2]\nkill = 0\n[trait3]\nkill = 0\n", "", "trait2.kill=0, trait3.kill=0"},
        {"slots = 60\nslots = 50\n", "k.toml:2: ", ""},
        {"slots = 60\n\nsight = 500\n",
         "k.toml:3: rule sight: 500 is outside its range (a whole number from 0 to 200)", ""},
        {"slots = 60\nsihgt = 5\n", "k.toml:2: unknown rule 'sihgt'", ""},
        {"slots = \"60\"\n", "k.toml:1: a quote: a rule's value is a whole number", ""},
        {"slots = 60 # the \"large\" table, gro\xc3\x9f\n", "", "slots=60"},
        {"slots = 6.5\n", "k.toml:1: rule slots: not a whole number", ""},
        {"slots 60\n", "k.toml:1: ", ""},
        // Comments may be in any language; rules are ASCII.
        {"# r\xc3\xa8gles\nslots = 60\n", "", "slots=60"},
        {"slots = 60 \xd0\xb6\n", "k.toml:1: a character beyond ASCII outside a comment", ""},
        {"slots = true\n", "k.toml:1: rule slots: not a whole number", ""},
    };
    for (const Case& c : cases) {
        rules r = faithful_rules;
        const std::string problem = variant::read_rules_text(r, c.text, "k.toml");
        // Only the beginning is compared, so a case can name just the file and line and leave the
        // wording open. An empty expectation would match any message this way, hence the separate
        // check below that the problem really is empty.
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << c.text;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(variant::describe_rules(r), c.described) << c.text;
        } else {
            EXPECT_EQ(r, faithful_rules) << "a refused file changes nothing: " << c.text;
        }
    }
}

} // namespace
