#pragma once

// The encounter pass in a header, with the way of testing the boxes as a parameter, so that a
// frame loop built for one instruction set takes the pass in whole and calls that set's box
// tests directly.

#include "sim/box_test.h"
#include "sim/box_ways.h"
#include "sim/encounter.h"

#include "organism/wrap16.h"

#include "platform/generator.h"

#include <bit>
#include <type_traits>

namespace encounter_pass {

constexpr std::int16_t flight_step = 2;
constexpr std::int16_t child_velocity = 10;

// The organism's own bonuses and infertile period: for the program's rules its own operations,
// which a compiler folds to what they were written as.
template <class Source> std::int16_t kill_bonus_of(const organism& o, Source source) {
    if constexpr (std::is_same_v<Source, faithful_source>) {
        return o.killbonus();
    } else {
        return o.killbonus(source.get());
    }
}

template <class Source> std::int16_t litter_bonus_of(const organism& o, Source source) {
    if constexpr (std::is_same_v<Source, faithful_source>) {
        return o.kidbonus();
    } else {
        return o.kidbonus(source.get());
    }
}

template <class Source> void make_infertile(organism& o, Source source) {
    if constexpr (std::is_same_v<Source, faithful_source>) {
        o.infertile();
    } else {
        o.infertile(source.get());
    }
}

// The rows' boxes around i, tested in Way.
template <class Way, class Source>
[[gnu::always_inline]] inline box_bits boxes_around(const partner_rows& rows, const organism& i,
                                                    std::uint64_t candidates, Source source) {
    const rules& r = source.get();
    return Way::test(rows, {i.getx(), i.gety(), i.getsize(), r.sight_margin, r.contact_margin,
                            r.slots, candidates});
}

// Four gates, all drawn whatever the sizes; only a smaller i is pushed away from j. The gates
// are drawn first and applied after, without a branch on each: the rules read positions and
// sizes and change only i's velocity, and each gate is as good as random. Nothing comes between
// the four draws, so they are taken side by side.
[[gnu::always_inline]] inline void flee(organism& i, const organism& j) {
    const platform::four_draws gates = platform::random_four(4);
    const int down = gates.value[0] == 0 ? 1 : 0;
    const int up = gates.value[1] == 0 ? 1 : 0;
    const int right = gates.value[2] == 0 ? 1 : 0;
    const int left = gates.value[3] == 0 ? 1 : 0;
    const int smaller = i.getsize() < j.getsize() ? 1 : 0;
    const int y_push = (down & (i.gety() > j.gety())) - (up & (i.gety() < j.gety()));
    const int x_push = (right & (i.getx() > j.getx())) - (left & (i.getx() < j.getx()));
    i.changey(wrap16(smaller * y_push * flight_step));
    i.changex(wrap16(smaller * x_push * flight_step));
}

// The bound of a fight draw with `at_risk` in danger.
template <class Source>
[[gnu::always_inline]] inline std::int16_t fight_bound(const organism* aaa, std::int16_t at_risk,
                                                       std::int16_t other, Source source) {
    return wrap16(source.get().fight_base - aaa[other].getsize() + aaa[at_risk].getsize() +
                  kill_bonus_of(aaa[at_risk], source));
}

// What a fight draw decides: only a fertile organism can be killed.
template <class Source>
[[gnu::always_inline]] inline void
settle_fight(organism* aaa, std::int16_t at_risk, std::int16_t other, std::int16_t draw,
             partner_rows& rows, const simulation_observer* observer, Source source) {
    // One branch for both tests: each is as good as random.
    const bool killed = (draw <= source.get().kill_draw) & (aaa[at_risk].getfertile() == 1);
    if (killed) {
        aaa[at_risk].die();
        rows.living &= ~(std::uint64_t{1} << at_risk);
        if (observer != nullptr && observer->died != nullptr) {
            observer->died(observer->user, at_risk, other);
        }
    }
}

// A contact's two fight draws and its mating gate; returns the gate's draw. A death changes
// neither bound, and when nobody watches the calls nothing between the three draws shows (a
// death's erasing makes none), so then they are taken side by side.
template <class Source>
[[gnu::always_inline]] inline std::int16_t
fight_both(organism* aaa, std::int16_t i, std::int16_t j, partner_rows& rows,
           const simulation_observer* observer, Source source) {
    if (platform::calls_watched()) {
        settle_fight(aaa, j, i, platform::random(fight_bound(aaa, j, i, source)), rows, observer,
                     source);
        settle_fight(aaa, i, j, platform::random(fight_bound(aaa, i, j, source)), rows, observer,
                     source);
        return platform::random(6);
    }
    const platform::draws<3> draws =
        platform::random_each<3>({fight_bound(aaa, j, i, source), fight_bound(aaa, i, j, source),
                                  static_cast<std::int16_t>(6)});
    settle_fight(aaa, j, i, draws.value[0], rows, observer, source);
    settle_fight(aaa, i, j, draws.value[1], rows, observer, source);
    return draws.value[2];
}

template <class Source>
void make_child(organism* aaa, std::int16_t k, std::int16_t i, std::int16_t j, Source source) {
    const rules& r = source.get();
    const organism& size_parent = platform::random(2) == 0 ? aaa[i] : aaa[j];
    std::int16_t newsize =
        wrap16(size_parent.getsize() + platform::random(r.mutation_span) + r.mutation_low);
    if (newsize < r.child_min_size) {
        newsize = r.child_min_size;
    }
    const std::int16_t newcolor = platform::random(2) == 0 ? aaa[i].getcolor() : aaa[j].getcolor();
    aaa[k].initiate(newcolor, aaa[i].getx(), aaa[i].gety(), child_velocity, child_velocity, newsize,
                    1);
    // When k is a dead parent's slot, each of that parent's traits is read just before the
    // child's trait of the same index overwrites it.
    for (std::int16_t h = 0; h < trait_count; ++h) {
        std::int16_t chance = r.inherit_none;
        if (aaa[i].gettrait(h) == 1) {
            chance = wrap16(chance + r.inherit_each);
        }
        if (aaa[j].gettrait(h) == 1) {
            chance = wrap16(chance + r.inherit_each);
        }
        if (platform::random(8) < chance) {
            aaa[k].settrait(h);
        } else {
            aaa[k].unsettrait(h);
        }
    }
    aaa[k].collide_x();
    make_infertile(aaa[k], source);
}

// One slot's row taken afresh, written as Way's test reads it.
template <class Way>
[[gnu::always_inline]] inline void take_row(partner_rows& rows, const organism* aaa,
                                            std::int16_t slot) {
    Way::store(rows, slot, aaa[slot].getx(), aaa[slot].gety(), aaa[slot].getsize());
    const std::uint64_t bit = std::uint64_t{1} << slot;
    rows.living = aaa[slot].getexist() != 0 ? rows.living | bit : rows.living & ~bit;
}

// Fills empty slots in order while the litter limit allows. The limit is read afresh before
// every slot, since a child may have taken a dead parent's slot. True when the scan went past
// the last slot, which is when the parents bounce. Out of line: litters are rare, and the pass
// keeps its registers for the partner loop.
template <class Way, class Source>
[[gnu::noinline]] bool birth_scan(organism* aaa, std::int16_t i, std::int16_t j, partner_rows& rows,
                                  const simulation_observer* observer, Source source) {
    const rules& r = source.get();
    std::int16_t numexist = 0;
    for (std::int16_t k = 0; k < r.slots; ++k) {
        if (wrap16(litter_bonus_of(aaa[i], source) + litter_bonus_of(aaa[j], source) +
                   r.litter_base) < numexist) {
            return false;
        }
        if (aaa[k].getexist() != 0) {
            continue;
        }
        numexist = wrap16(numexist + 1);
        make_child(aaa, k, i, j, source);
        take_row<Way>(rows, aaa, k);
        if (observer != nullptr && observer->born != nullptr) {
            observer->born(observer->user, k, i, j, aaa[k]);
        }
    }
    return true;
}

// The existence of i is never tested here: a dead i goes on fleeing, fighting and, while still
// fertile, mating, and a j killed in the first fight draw still takes part in the rest. Within a
// pass only a mating moves anyone or fills a slot, so the boxes of the partners after j are
// tested again only after one.
template <class Way, class Source>
[[gnu::always_inline]] inline void encounter(organism* aaa, std::int16_t i, partner_rows& rows,
                                             const simulation_observer* observer, Source source) {
    const std::uint64_t not_i = ~(std::uint64_t{1} << i);
    box_bits boxes = boxes_around<Way>(rows, aaa[i], rows.living & not_i, source);
    // i's own row, which that test leaves out, is taken only now: the test loads the rows in
    // wide blocks, and a block load right after a narrow store into it waits for the store.
    take_row<Way>(rows, aaa, i);
    std::uint64_t partners = boxes.sight & rows.living & not_i;
    while (partners != 0) {
        const auto j = static_cast<std::int16_t>(std::countr_zero(partners));
        partners &= partners - 1;
        flee(aaa[i], aaa[j]);
        if ((boxes.contact & (std::uint64_t{1} << j)) == 0) {
            continue;
        }
        if (fight_both(aaa, i, j, rows, observer, source) > 1) {
            continue;
        }
        if (aaa[i].getfertile() != 1 || aaa[j].getfertile() != 1) {
            continue;
        }
        make_infertile(aaa[i], source);
        make_infertile(aaa[j], source);
        if (birth_scan<Way>(aaa, i, j, rows, observer, source)) {
            aaa[i].collide_x();
            aaa[j].collide_x();
            take_row<Way>(rows, aaa, i);
            take_row<Way>(rows, aaa, j);
        }
        const std::uint64_t after_j = ~((std::uint64_t{2} << j) - 1u);
        boxes = boxes_around<Way>(rows, aaa[i], rows.living & not_i & after_j, source);
        partners = boxes.sight & rows.living & not_i & after_j;
    }
}

} // namespace encounter_pass
