#pragma once

#include <cstdint>

// The numbers the simulation's behaviour is written in, gathered so that a tool can run a
// variant of the world. Every default is the program's own value: a rules value left as it is
// runs the program exactly. The program itself never takes anything else.
inline constexpr int max_slot_count = 64;

struct rules {
    // Added to the odds of surviving a fight, for each trait the organism carries.
    std::int16_t kill_bonus[4] = {0, 0, 10, -10};
    // Added to the litter limit, for each trait a parent carries.
    std::int16_t litter_bonus[4] = {2, -2, 0, 0};
    // The litter limit before the parents' bonuses: a litter holds at most limit + 1 children.
    std::int16_t litter_base = 2;
    // A child inherits a trait when random(8) is below none + each x (parents carrying it).
    std::int16_t inherit_none = 1;
    std::int16_t inherit_each = 3;
    // A child's size: its size parent's + random(mutation_span) + mutation_low, at least
    // child_min_size.
    std::int16_t mutation_low = -2;
    std::int16_t mutation_span = 4;
    std::int16_t child_min_size = 5;
    // Frames of the countdown before a parent or a child is fertile again.
    std::int16_t infertile_period = 35;
    // The fight bound is fight_base - other's size + own size + kill bonus; a draw of at most
    // kill_draw below it kills a fertile organism.
    std::int16_t fight_base = 5;
    std::int16_t kill_draw = 1;
    std::int16_t slots = 30;
    std::int16_t founders = 4;
    // Half-widths of the boxes around a partner, beyond the sum of the two radii.
    std::int16_t sight_margin = 20;
    std::int16_t contact_margin = 0;
    // A velocity component beyond speed_threshold - size becomes speed_limit - size.
    std::int16_t speed_threshold = 18;
    std::int16_t speed_limit = 21;

    friend constexpr bool operator==(const rules&, const rules&) = default;
};

inline constexpr rules faithful_rules{};
