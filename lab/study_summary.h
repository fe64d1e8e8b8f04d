#pragma once

#include "lab/study_run.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lab {

// Everything summary.txt and the charts say, gathered contest by contest in seed order.
struct StudyTotals {
    std::uint16_t first_seed = 0;
    std::uint16_t last_seed = 0;
    std::int64_t frames = 0;
    std::int64_t seeds = 0;
    std::int64_t unfinished = 0;
    // One entry per finished contest, in seed and contest order.
    std::vector<std::int64_t> lengths;
    std::vector<std::int64_t> births;
    std::vector<std::int64_t> deaths;
    std::int64_t children = 0; // born in finished contests
    std::array<std::int64_t, trait_count> children_with_trait{};
    std::int64_t survivors = 0;
    std::int64_t founder_survivors = 0;
    std::array<std::int64_t, trait_count> survivors_with_trait{};
    // Survivors born during their contest, as opposed to founders, which never carry a trait.
    std::array<std::int64_t, trait_count> child_survivors_with_trait{};

    void add(const ContestRecord& contest);
};

// What each trait does, in plain words, for tables and legends.
inline constexpr const char* trait_effects[trait_count] = {"larger litters", "smaller litters",
                                                           "harder to kill", "easier to kill"};

// The text of summary.txt.
std::string summary_text(const StudyTotals& totals);

} // namespace lab
