#include "tests/unit/recording.h"

#include "sim/encounter.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using recording::make_organism;
using recording::Recording;
using recording::Traits;

struct Draw {
    int bound;
    int value;
};

// A table for one encounter pass: every slot empty unless a test puts something there.
struct Pass {
    organism aaa[slot_count] = {};

    Pass() {
        for (organism& o : aaa) {
            o = make_organism(1, 600, 450, 0, 0, 5, {0, 0, 0, 0}, 0);
        }
    }

    organism& put(std::int16_t slot, organism o) {
        aaa[slot] = o;
        return aaa[slot];
    }

    // Every slot not named and not yet living gets a living, infertile organism far out of
    // anyone's sight, so that only the named slots are empty.
    void fill_all_but(std::initializer_list<std::int16_t> empty) {
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            if (aaa[slot].exist == 0 &&
                std::find(empty.begin(), empty.end(), slot) == empty.end()) {
                aaa[slot] = make_organism(2, 1500, 1500, 0, 0, 5);
                aaa[slot].infertile();
            }
        }
    }

    int living() const {
        return static_cast<int>(std::count_if(std::begin(aaa), std::end(aaa),
                                              [](const organism& o) { return o.exist == 1; }));
    }

    // Runs the pass of slot i from the given seed and returns its draws.
    std::vector<Draw> run(std::int16_t i, std::uint32_t seed) {
        Recording recording;
        recording.seed(seed);
        encounter(aaa, i, nullptr);
        std::vector<Draw> draws;
        for (const std::string& line : recording.draws()) {
            Draw draw{};
            std::sscanf(line.c_str(), "random %d %d", &draw.bound, &draw.value);
            draws.push_back(draw);
        }
        return draws;
    }
};

std::vector<int> bounds_of(const std::vector<Draw>& draws) {
    std::vector<int> bounds;
    for (const Draw& draw : draws) {
        bounds.push_back(draw.bound);
    }
    return bounds;
}

organism infertile(organism o) {
    o.infertile();
    return o;
}

// A seed for a contact whose first seven draws (four flight gates, two fight draws, the mating
// gate) spare both organisms and open the gate.
std::uint32_t mating_seed(std::int16_t bound_j, std::int16_t bound_i) {
    return recording::first_seed(
        {4, 4, 4, 4, bound_j, bound_i, 6},
        [](const std::vector<std::int16_t>& d) { return d[4] >= 2 && d[5] >= 2 && d[6] <= 1; });
}

const std::vector<int> flight = {4, 4, 4, 4};
const std::vector<int> per_child = {2, 4, 2, 8, 8, 8, 8};

std::vector<int> concat(std::initializer_list<std::vector<int>> pieces) {
    std::vector<int> all;
    for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// --- Draws and boxes ------------------------------------------------------------------------

// Per partner: none when skipped or out of sight, four in sight, seven in contact (the fight
// draws with j at risk first), and seven more per child.
TEST(Encounter, DrawsPerPartner) {
    struct Case {
        const char* name;
        bool j_living;
        std::int16_t dx;
        bool fertile;
        std::initializer_list<std::int16_t> empty; // when fertile: the slots left for children
        std::vector<int> bounds;
    };
    // i: size 8 with trait 2 (killbonus +10); j: size 6. Fight bounds: j 5 - 8 + 6 = 3,
    // i 5 - 6 + 8 + 10 = 17.
    const Case cases[] = {
        {"j empty", false, 0, false, {}, {}},
        {"out of sight", true, 34, false, {}, {}},
        {"in sight", true, 33, false, {}, flight},
        {"at the contact edge", true, 14, false, {}, flight},
        {"in contact, infertile", true, 13, false, {}, concat({flight, {3, 17, 6}})},
        {"one child", true, 5, true, {0}, concat({flight, {3, 17, 6}, per_child})},
        {"two children", true, 5, true, {0, 1}, concat({flight, {3, 17, 6}, per_child, per_child})},
    };
    for (const Case& c : cases) {
        Pass pass;
        organism i = make_organism(3, 200, 200, 0, 0, 8, {0, 0, 1, 0});
        organism j = make_organism(4, static_cast<std::int16_t>(200 + c.dx), 200, 0, 0, 6,
                                   {0, 0, 0, 0}, c.j_living ? 1 : 0);
        pass.put(3, c.fertile ? i : infertile(i));
        pass.put(8, c.fertile ? j : infertile(j));
        if (c.fertile) {
            pass.fill_all_but(c.empty);
        }
        const std::uint32_t seed = c.fertile ? mating_seed(3, 17) : 1;
        EXPECT_EQ(bounds_of(pass.run(3, seed)), c.bounds) << c.name;
    }
    Pass alone;
    alone.put(3, make_organism(3, 200, 200, 0, 0, 8));
    EXPECT_TRUE(alone.run(3, 1).empty()) << "i is never its own partner";
}

// Both boxes are squares around j's centre, compared strictly: a difference of exactly the sum
// of the radii is out of contact, that sum plus 20 is out of sight.
TEST(Encounter, BoxEdges) {
    struct Case {
        std::int16_t size_i, size_j, dx, dy;
        std::size_t draws;
    };
    const Case cases[] = {
        {6, 4, 30, 0, 0},  {6, 4, -30, 0, 0}, {6, 4, 0, 30, 0},  {6, 4, 0, -30, 0},
        {6, 4, 29, 0, 4},  {6, 4, -29, 0, 4}, {6, 4, 0, 29, 4},  {6, 4, 0, -29, 4},
        {6, 4, 29, 29, 4}, {6, 4, 10, 0, 4},  {6, 4, -10, 0, 4}, {6, 4, 0, 10, 4},
        {6, 4, 0, -10, 4}, {6, 4, 9, -9, 7},  {6, 4, -9, 9, 7},  {6, 4, 30, 9, 0},
        {0, 0, 0, 0, 4},   {0, 0, 19, 0, 4},  {0, 0, 20, 0, 0},  {0, 1, 0, 0, 7},
    };
    for (const Case& c : cases) {
        Pass pass;
        pass.put(0, infertile(make_organism(3, 200, 200, 0, 0, c.size_i)));
        pass.put(1,
                 infertile(make_organism(4, static_cast<std::int16_t>(200 + c.dx),
                                         static_cast<std::int16_t>(200 + c.dy), 0, 0, c.size_j)));
        EXPECT_EQ(pass.run(0, 1).size(), c.draws)
            << "sizes " << c.size_i << "," << c.size_j << " apart " << c.dx << "," << c.dy;
    }
}

// --- Flight ---------------------------------------------------------------------------------

// Each rule has its own gate; only a smaller i is pushed, away from j, on an axis where the
// centres differ. j is never changed.
TEST(Encounter, OnlyTheSmallerFlees) {
    struct Case {
        const char* name;
        std::array<std::int16_t, 4> gates;   // the four random(4) draws
        std::int16_t size_i, size_j, dx, dy; // j's centre relative to i's
        std::int16_t dvx, dvy;
    };
    const Case cases[] = {
        {"equal sizes, j up and left", {0, 0, 0, 0}, 6, 6, -15, -15, 0, 0},
        {"equal sizes, j down and right", {0, 0, 0, 0}, 6, 6, 15, 15, 0, 0},
        {"smaller, j up and left", {0, 0, 0, 0}, 4, 8, -15, -15, 2, 2},
        {"smaller, j down and right", {0, 0, 0, 0}, 4, 8, 15, 15, -2, -2},
        {"smaller, level on x", {0, 0, 0, 0}, 4, 8, 0, 15, 0, -2},
        {"smaller, level on y", {0, 0, 0, 0}, 4, 8, -15, 0, 2, 0},
        {"larger", {0, 0, 0, 0}, 8, 4, -15, -15, 0, 0},
        {"smaller, every gate shut", {1, 2, 3, 1}, 4, 8, -15, -15, 0, 0},
        {"smaller, only rule 1 open", {0, 1, 1, 1}, 4, 8, -15, -15, 0, 2},
        {"smaller, only rule 2 open", {1, 0, 1, 1}, 4, 8, 15, 15, 0, -2},
        {"smaller, only rule 3 open", {1, 1, 0, 1}, 4, 8, -15, -15, 2, 0},
        {"smaller, only rule 4 open", {1, 1, 1, 0}, 4, 8, 15, 15, -2, 0},
        {"smaller, rule 2 open but j above", {1, 0, 1, 1}, 4, 8, -15, -15, 0, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t seed =
            recording::first_seed({4, 4, 4, 4}, [&](const std::vector<std::int16_t>& d) {
                return std::equal(d.begin(), d.end(), c.gates.begin(),
                                  [](std::int16_t draw, std::int16_t gate) {
                                      return (draw == 0) == (gate == 0);
                                  });
            });
        Pass pass;
        pass.put(0, make_organism(3, 200, 200, 1, -1, c.size_i));
        pass.put(1, make_organism(4, static_cast<std::int16_t>(200 + c.dx),
                                  static_cast<std::int16_t>(200 + c.dy), 5, 5, c.size_j));
        EXPECT_EQ(pass.run(0, seed).size(), 4u) << c.name << ": in sight, not in contact";
        EXPECT_EQ(pass.aaa[0].xchange, 1 + c.dvx) << c.name;
        EXPECT_EQ(pass.aaa[0].ychange, -1 + c.dvy) << c.name;
        EXPECT_EQ(pass.aaa[1].xchange, 5) << c.name;
        EXPECT_EQ(pass.aaa[1].ychange, 5) << c.name;
    }
}

// --- Fights ---------------------------------------------------------------------------------

// A fight bound of 2 or less always kills a fertile organism at risk, whatever the draw; an
// infertile one is never killed.
TEST(Encounter, FightBoundOfTwoOrLessKillsOnlyTheFertile) {
    struct Case {
        const char* name;
        bool i_at_risk;
        std::int16_t size_i, size_j;
        Traits traits_at_risk;
        int bound;
    };
    const Case cases[] = {
        {"j smaller by 3", false, 10, 7, {0, 0, 0, 0}, 2},
        {"j smaller by 5", false, 10, 5, {0, 0, 0, 0}, 0},
        {"j smaller by 15", false, 20, 5, {0, 0, 0, 0}, -10},
        {"j with trait 3, larger by 7", false, 10, 17, {0, 0, 0, 1}, 2},
        {"j with trait 2, smaller by 13", false, 20, 7, {0, 0, 1, 0}, 2},
        {"j of size 0", false, 3, 0, {0, 0, 0, 0}, 2},
        {"i smaller by 3", true, 7, 10, {0, 0, 0, 0}, 2},
        {"i smaller by 4", true, 6, 10, {0, 0, 0, 0}, 1},
        {"i with trait 3, larger by 7", true, 17, 10, {0, 0, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        for (bool fertile : {true, false}) {
            for (std::uint32_t seed = 0; seed < 40; ++seed) {
                Pass pass;
                const Traits none = {0, 0, 0, 0};
                organism i = make_organism(3, 200, 200, 0, 0, c.size_i,
                                           c.i_at_risk ? c.traits_at_risk : none);
                organism j = make_organism(4, 202, 201, 0, 0, c.size_j,
                                           c.i_at_risk ? none : c.traits_at_risk);
                // The other one is infertile: it cannot die and there is no mating.
                pass.put(0, c.i_at_risk ? (fertile ? i : infertile(i)) : infertile(i));
                pass.put(1, c.i_at_risk ? infertile(j) : (fertile ? j : infertile(j)));
                const std::vector<Draw> draws = pass.run(0, seed);
                ASSERT_EQ(draws.size(), 7u) << c.name;
                EXPECT_EQ(draws[c.i_at_risk ? 5 : 4].bound, c.bound) << c.name;
                const organism& at_risk = pass.aaa[c.i_at_risk ? 0 : 1];
                EXPECT_EQ(at_risk.exist, fertile ? 0 : 1)
                    << c.name << (fertile ? ", fertile" : ", infertile") << ", seed " << seed;
            }
        }
    }
    // Bound 3 is the first that can spare a fertile organism.
    bool spared = false;
    for (std::uint32_t seed = 0; seed < 40 && !spared; ++seed) {
        Pass pass;
        pass.put(0, infertile(make_organism(3, 200, 200, 0, 0, 10)));
        pass.put(1, make_organism(4, 202, 201, 0, 0, 8));
        pass.run(0, seed);
        spared = pass.aaa[1].exist == 1;
    }
    EXPECT_TRUE(spared);
}

// A dead i is never tested in its own pass: it goes on fleeing, fighting and killing.
TEST(Encounter, DeadIGoesOnThroughItsPass) {
    // j1 (infertile, size 10) kills i (size 3, bound 5 - 10 + 3 = -2); j2 (fertile, size 0) is
    // then killed by the dead i (bound 5 - 3 + 0 = 2). The gate of j2's contact stays shut, so
    // the dead pair does not mate.
    const std::vector<std::int16_t> bounds = {4, 4, 4, 4, 12, -2, 6, 4, 4, 4, 4, 2, 8, 6};
    const std::uint32_t seed =
        recording::first_seed(bounds, [](const std::vector<std::int16_t>& d) { return d[13] > 1; });
    Pass pass;
    pass.put(0, make_organism(3, 200, 200, 0, 0, 3));
    pass.put(1, infertile(make_organism(4, 205, 200, 0, 0, 10)));
    pass.put(2, make_organism(5, 201, 199, 0, 0, 0));
    const std::vector<Draw> draws = pass.run(0, seed);
    EXPECT_EQ(bounds_of(draws), std::vector<int>(bounds.begin(), bounds.end()));
    EXPECT_EQ(pass.aaa[0].exist, 0);
    EXPECT_EQ(pass.aaa[1].exist, 1);
    EXPECT_EQ(pass.aaa[2].exist, 0);
}

// --- Litters --------------------------------------------------------------------------------

// The litter holds kidbonus(i) + kidbonus(j) + 3 children when there is room, none when that
// is below 1; a litter that fills up below slot 29 leaves the parents unbounced.
TEST(Encounter, LitterSizeByTraitsZeroAndOne) {
    struct Case {
        Traits traits_i, traits_j;
        int children;
    };
    const Case cases[] = {
        {{1, 0, 0, 0}, {1, 0, 0, 0}, 7}, {{1, 0, 0, 0}, {0, 0, 0, 0}, 5},
        {{0, 0, 0, 0}, {1, 0, 0, 0}, 5}, {{1, 0, 0, 0}, {1, 1, 0, 0}, 5},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, 3}, {{0, 1, 0, 0}, {1, 0, 0, 0}, 3},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 3}, {{1, 1, 0, 0}, {0, 0, 0, 0}, 3},
        {{0, 0, 0, 0}, {0, 1, 0, 0}, 1}, {{1, 1, 0, 0}, {0, 1, 0, 0}, 1},
        {{0, 1, 0, 0}, {0, 1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const std::string name = "traits " + std::to_string(c.traits_i[0]) +
                                 std::to_string(c.traits_i[1]) + " and " +
                                 std::to_string(c.traits_j[0]) + std::to_string(c.traits_j[1]);
        Pass pass;
        pass.put(0, make_organism(3, 200, 150, 4, -2, 10, c.traits_i));
        pass.put(1, make_organism(4, 205, 152, -3, 1, 10, c.traits_j));
        pass.run(0, mating_seed(5, 5));
        EXPECT_EQ(pass.living(), 2 + c.children) << name;
        for (std::int16_t k = 2; k < 2 + c.children; ++k) {
            const organism& child = pass.aaa[k];
            EXPECT_EQ(child.exist, 1) << name << ", slot " << k;
            EXPECT_EQ(child.x, 180) << name << ": 20 left of x(i)";
            EXPECT_EQ(child.y, 150) << name;
            EXPECT_EQ(child.xchange, -10) << name;
            EXPECT_EQ(child.ychange, 10) << name;
            EXPECT_EQ(child.fertile, 0) << name;
            EXPECT_EQ(child.turns, 35) << name;
            EXPECT_GE(child.size, 8) << name;
            EXPECT_LE(child.size, 11) << name;
        }
        for (std::int16_t parent : {0, 1}) {
            EXPECT_EQ(pass.aaa[parent].fertile, 0) << name;
            EXPECT_EQ(pass.aaa[parent].turns, 35) << name;
        }
        EXPECT_EQ(pass.aaa[0].x, 200) << name << ": no closing bounce";
        EXPECT_EQ(pass.aaa[1].x, 205) << name << ": no closing bounce";
        EXPECT_EQ(pass.aaa[1].xchange, -3) << name;
    }
}

// The closing bounce comes only when the scan goes past slot 29: a litter below its maximum
// (also none, for want of room), or the maximum reached with the last child in slot 29.
TEST(Encounter, ClosingBounce) {
    struct Case {
        const char* name;
        Traits traits; // both parents
        std::initializer_list<std::int16_t> empty;
        int children;
        bool bounced;
    };
    const Case cases[] = {
        {"below the maximum", {0, 0, 0, 0}, {5, 9}, 2, true},
        {"no room at all", {0, 0, 0, 0}, {}, 0, true},
        {"maximum with the last child in slot 29", {0, 0, 0, 0}, {20, 25, 29}, 3, true},
        {"maximum reached in slot 28", {0, 0, 0, 0}, {20, 25, 28}, 3, false},
        {"maximum reached with room to spare", {0, 0, 0, 0}, {20, 25, 26, 28}, 3, false},
        {"maximum of none", {0, 1, 0, 0}, {}, 0, false},
    };
    for (const Case& c : cases) {
        Pass pass;
        pass.put(0, make_organism(3, 200, 150, 3, 1, 10, c.traits));
        pass.put(1, make_organism(4, 205, 152, -4, 2, 10, c.traits));
        pass.fill_all_but(c.empty);
        pass.run(0, mating_seed(5, 5));
        EXPECT_EQ(pass.living(), 30 - static_cast<int>(c.empty.size()) + c.children) << c.name;
        EXPECT_EQ(pass.aaa[0].fertile, 0) << c.name;
        EXPECT_EQ(pass.aaa[1].fertile, 0) << c.name;
        EXPECT_EQ(pass.aaa[0].x, c.bounced ? 194 : 200) << c.name;
        EXPECT_EQ(pass.aaa[1].x, c.bounced ? 213 : 205) << c.name;
        EXPECT_EQ(pass.aaa[1].xchange, c.bounced ? 4 : -4) << c.name;
        EXPECT_EQ(pass.aaa[0].y, 150) << c.name;
    }
}

// Each child's size, colour and traits come from its seven draws: size parent, mutation,
// colour parent, then one draw per trait against 1 + 3 per parent that has it.
TEST(Encounter, ChildrenFollowTheirDraws) {
    struct Case {
        std::int16_t size_i, size_j;
    };
    // i: colour 3, traits 0 and 2; j: colour 7, trait 0. Both have trait 0, so 7 children.
    const Traits traits_i = {1, 0, 1, 0};
    const Traits traits_j = {1, 0, 0, 0};
    const int chance[4] = {7, 1, 4, 1};
    for (const Case& c : {Case{9, 8}, Case{5, 5}, Case{2, 3}, Case{0, 4}}) {
        const auto bound_j = static_cast<std::int16_t>(5 - c.size_i + c.size_j);
        const auto bound_i = static_cast<std::int16_t>(5 - c.size_j + c.size_i + 10);
        Pass pass;
        pass.put(2, make_organism(3, 300, 200, 0, 0, c.size_i, traits_i));
        pass.put(5, make_organism(7, 301, 201, 0, 0, c.size_j, traits_j));
        const std::vector<Draw> draws = pass.run(2, mating_seed(bound_j, bound_i));
        ASSERT_GE(draws.size(), 7u + 7 * 7);
        const std::int16_t slots[7] = {0, 1, 3, 4, 6, 7, 8};
        for (int child = 0; child < 7; ++child) {
            const Draw* d = &draws[7 + 7 * child];
            const std::vector<int> bounds = {d[0].bound, d[1].bound, d[2].bound, d[3].bound,
                                             d[4].bound, d[5].bound, d[6].bound};
            EXPECT_EQ(bounds, per_child);
            const organism& o = pass.aaa[slots[child]];
            const int inherited = (d[0].value == 0 ? c.size_i : c.size_j) + d[1].value - 2;
            EXPECT_EQ(o.size, std::max(inherited, 5)) << "child " << child;
            EXPECT_EQ(o.color, d[2].value == 0 ? 3 : 7) << "child " << child;
            for (int h = 0; h < 4; ++h) {
                EXPECT_EQ(o.trait[h], d[3 + h].value < chance[h] ? 1 : 0)
                    << "child " << child << " trait " << h;
            }
        }
        EXPECT_EQ(pass.aaa[9].exist, 0);
        if (c.size_i <= 4 && c.size_j <= 4) {
            for (std::int16_t slot : slots) {
                EXPECT_EQ(pass.aaa[slot].size, 5)
                    << "parents of size " << c.size_i << ", " << c.size_j;
            }
        }
    }
}

// A parent killed in the contact leaves its slot empty at once, so the litter can take it; the
// child's size is read from the dead parent, and from then on every read of that slot (the
// litter limit, a size parent) sees the child.
TEST(Encounter, ChildInADeadParentsSlot) {
    // j (slot 0, size 5, trait 0) against i (slot 1, size 12): bound for j 5 - 12 + 5 = -2, it
    // dies whatever the draw; for i 5 - 5 + 12 = 12. The first child gets neither trait 0 nor
    // trait 1, so the limit falls from kidbonus 2 + 0 + 2 = 4 to 0 + 0 + 2: three children, not
    // five.
    const std::vector<std::int16_t> bounds = {4, 4, 4, 4, -2, 12, 6, 2, 4, 2, 8, 8, 8, 8};
    const std::uint32_t seed =
        recording::first_seed(bounds, [](const std::vector<std::int16_t>& d) {
            return d[5] >= 2 && d[6] <= 1 && d[10] >= 4 && d[11] >= 1;
        });
    Pass pass;
    pass.put(0, make_organism(6, 104, 52, 0, 0, 5, {1, 0, 0, 0}));
    pass.put(1, make_organism(9, 100, 50, 0, 0, 12));
    const std::vector<Draw> draws = pass.run(1, seed);
    ASSERT_GE(draws.size(), 7u + 3 * 7);
    EXPECT_EQ(draws[5].bound, 12) << "i's fight uses the dead j's size";

    const organism& first = pass.aaa[0];
    EXPECT_EQ(first.exist, 1);
    EXPECT_EQ(first.x, 80);
    EXPECT_EQ(first.y, 50);
    EXPECT_EQ(first.fertile, 0);
    EXPECT_EQ(first.size, std::max(5, (draws[7].value == 0 ? 12 : 5) + draws[8].value - 2));
    EXPECT_EQ(first.color, draws[9].value == 0 ? 9 : 6);
    EXPECT_EQ(first.kidbonus(), 0);

    EXPECT_EQ(pass.living(), 4) << "i and three children";
    for (std::int16_t slot : {2, 3}) {
        const Draw* d = &draws[7 + 7 * (slot - 1)];
        const int parent_size = d[0].value == 0 ? 12 : first.size;
        EXPECT_EQ(pass.aaa[slot].exist, 1);
        EXPECT_EQ(pass.aaa[slot].size, std::max(5, parent_size + d[1].value - 2))
            << "slot " << slot << ": the size parent j is now the first child";
        EXPECT_EQ(pass.aaa[slot].color, d[2].value == 0 ? 9 : first.color) << "slot " << slot;
    }
    EXPECT_EQ(pass.aaa[4].exist, 0);
    EXPECT_EQ(pass.aaa[1].x, 100) << "maximum reached below slot 29: no bounce";
}

// --- In the frame ---------------------------------------------------------------------------

// A child above i takes its first step in the frame of its birth; one below i waits.
TEST(Encounter, ChildAboveIMovesInItsBirthFrame) {
    // Slot 1's step draws one nudge (9: none), then its contact with slot 2 mates; the three
    // children go to slots 0, 3 and 4.
    const std::uint32_t seed =
        recording::first_seed({10, 4, 4, 4, 4, 5, 5, 6}, [](const std::vector<std::int16_t>& d) {
            return d[0] >= 4 && d[5] >= 2 && d[6] >= 2 && d[7] <= 1;
        });
    Pass pass;
    pass.put(1, make_organism(3, 300, 200, 0, 0, 10));
    pass.put(2, make_organism(4, 305, 203, 0, 0, 10));
    Recording recording;
    recording.seed(seed);
    run_frame(pass.aaa, nullptr);
    EXPECT_EQ(pass.living(), 5);
    EXPECT_EQ(pass.aaa[0].x, 280) << "below i: not moved yet";
    EXPECT_EQ(pass.aaa[0].y, 200);
    for (std::int16_t slot : {3, 4}) {
        EXPECT_EQ(pass.aaa[slot].x, 270) << "slot " << slot << ": stepped by -10";
        EXPECT_EQ(pass.aaa[slot].y, 210) << "slot " << slot << ": stepped by +10";
    }
}

} // namespace
