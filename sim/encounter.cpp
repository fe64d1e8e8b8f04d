#include "sim/encounter.h"

#include "organism/wrap16.h"

#include "platform/generator.h"

namespace {

constexpr std::int16_t sight_margin = 20;
constexpr std::int16_t flight_step = 2;
constexpr std::int16_t fight_base = 5;
constexpr std::int16_t kill_threshold = 1;
constexpr std::int16_t litter_base = 2;
constexpr std::int16_t minimum_child_size = 5;
constexpr std::int16_t child_velocity = 10;

// The square of half-width size(i) + size(j) + margin around j's centre, tested against i's
// centre with strict comparisons in this order; the first that fails decides.
bool in_box(const organism& i, const organism& j, std::int16_t margin) {
    return i.getx() < wrap16(j.getx() + j.getsize() + i.getsize() + margin) &&
           wrap16(j.getx() - j.getsize() - i.getsize() - margin) < i.getx() &&
           i.gety() < wrap16(j.gety() + j.getsize() + i.getsize() + margin) &&
           wrap16(j.gety() - j.getsize() - i.getsize() - margin) < i.gety();
}

// Four gates, all drawn whatever the sizes; only a smaller i is pushed away from j.
void flee(organism& i, const organism& j) {
    if (platform::random(4) == 0 && i.gety() > j.gety() && i.getsize() < j.getsize()) {
        i.changey(flight_step);
    }
    if (platform::random(4) == 0 && i.gety() < j.gety() && i.getsize() < j.getsize()) {
        i.changey(-flight_step);
    }
    if (platform::random(4) == 0 && i.getx() > j.getx() && i.getsize() < j.getsize()) {
        i.changex(flight_step);
    }
    if (platform::random(4) == 0 && i.getx() < j.getx() && i.getsize() < j.getsize()) {
        i.changex(-flight_step);
    }
}

// One fight draw with `at_risk` in danger; only a fertile organism can be killed.
void fight(organism* aaa, std::int16_t at_risk, std::int16_t other,
           const simulation_observer* observer) {
    const std::int16_t bound = wrap16(fight_base - aaa[other].getsize() + aaa[at_risk].getsize() +
                                      aaa[at_risk].killbonus());
    if (platform::random(bound) <= kill_threshold && aaa[at_risk].getfertile() == 1) {
        aaa[at_risk].die();
        if (observer != nullptr && observer->died != nullptr) {
            observer->died(observer->user, at_risk, other);
        }
    }
}

void make_child(organism* aaa, std::int16_t k, std::int16_t i, std::int16_t j) {
    const organism& size_parent = platform::random(2) == 0 ? aaa[i] : aaa[j];
    std::int16_t newsize = wrap16(size_parent.getsize() + platform::random(4) - 2);
    if (newsize < minimum_child_size) {
        newsize = minimum_child_size;
    }
    const std::int16_t newcolor = platform::random(2) == 0 ? aaa[i].getcolor() : aaa[j].getcolor();
    aaa[k].initiate(newcolor, aaa[i].getx(), aaa[i].gety(), child_velocity, child_velocity, newsize,
                    1);
    // When k is a dead parent's slot, each of that parent's traits is read just before the
    // child's trait of the same index overwrites it.
    for (std::int16_t h = 0; h < trait_count; ++h) {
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

// Fills empty slots in order while the litter limit allows. The limit is read afresh before
// every slot, since a child may have taken a dead parent's slot. True when the scan went past
// the last slot, which is when the parents bounce.
bool birth_scan(organism* aaa, std::int16_t i, std::int16_t j,
                const simulation_observer* observer) {
    std::int16_t numexist = 0;
    for (std::int16_t k = 0; k < slot_count; ++k) {
        if (wrap16(aaa[i].kidbonus() + aaa[j].kidbonus() + litter_base) < numexist) {
            return false;
        }
        if (aaa[k].getexist() != 0) {
            continue;
        }
        numexist = wrap16(numexist + 1);
        make_child(aaa, k, i, j);
        if (observer != nullptr && observer->born != nullptr) {
            observer->born(observer->user, k, i, j, aaa[k]);
        }
    }
    return true;
}

} // namespace

// The existence of i is never tested here: a dead i goes on fleeing, fighting and, while still
// fertile, mating, and a j killed in the first fight draw still takes part in the rest.
void encounter(organism* aaa, std::int16_t i, const simulation_observer* observer) {
    for (std::int16_t j = 0; j < slot_count; ++j) {
        if (j == i || aaa[j].getexist() == 0) {
            continue;
        }
        if (!in_box(aaa[i], aaa[j], sight_margin)) {
            continue;
        }
        flee(aaa[i], aaa[j]);
        if (!in_box(aaa[i], aaa[j], 0)) {
            continue;
        }
        fight(aaa, j, i, observer);
        fight(aaa, i, j, observer);
        if (platform::random(6) > 1) {
            continue;
        }
        if (aaa[i].getfertile() != 1 || aaa[j].getfertile() != 1) {
            continue;
        }
        aaa[i].infertile();
        aaa[j].infertile();
        if (birth_scan(aaa, i, j, observer)) {
            aaa[i].collide_x();
            aaa[j].collide_x();
        }
    }
}
