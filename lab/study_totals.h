#pragma once

#include "lab/measures.h"
#include "lab/selection.h"
#include "lab/study_run.h"
#include "lab/study_statistics.h"
#include "organism/rules.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace lab {

using TraitCounts = std::array<std::int64_t, trait_count>;
using FounderCounts = std::array<std::int64_t, 4>;

// Everything summary.txt and the charts say, gathered contest by contest in seed order. Every
// field is a count or a sum of counts, so that the totals of shards add up to one study's. Each
// total but the parameters is a line of study_total_fields below, which adds, merges, writes and
// reads it back: a new total is its member here and its line there.
struct StudyTotals {
    std::uint16_t first_seed = 0;
    std::uint16_t last_seed = 0;
    std::int64_t frames = 0;
    std::int64_t seeds = 0;
    rules variant{}; // the same for every part of a study
    std::int64_t unfinished = 0;
    // Of finished contests: their lengths in frames, births and deaths.
    Histogram lengths;
    Histogram births;
    Histogram deaths;
    std::int64_t children = 0; // born in finished contests
    TraitCounts children_with_trait{};
    std::int64_t survivors = 0;
    std::int64_t founder_survivors = 0;
    TraitCounts survivors_with_trait{};
    // Survivors born during their contest, as opposed to founders, which never carry a trait.
    TraitCounts child_survivors_with_trait{};
    // Survivors by the founder slot they descend from, and by their generation.
    FounderCounts survivors_by_founder{};
    Histogram survivor_generations;
    // Every frame of every run, finished contests or not.
    SelectionTotals selection{};
    // The measures against the built-in control, from each run as a whole.
    ControlTotals control;

    void add(const ContestRecord& contest);
    void add(const StudyTotals& part); // a later, adjoining range of seeds
    std::int64_t finished() const;
    bool operator==(const StudyTotals&) const = default;
};

// Which contests a total counts; `runs` totals come from each run as a whole, not its contests.
enum class Counted { unfinished, finished, with_survivor, runs };

template <typename T> struct TotalField {
    using Type = T;
    const char* name; // in summary.json's totals
    T StudyTotals::*member;
    Counted counted;
    void (*count)(T&, const ContestRecord&); // what one contest adds; null for `runs`
};

template <typename T>
constexpr TotalField<T>
total_field(const char* name, T StudyTotals::*member, Counted counted,
            std::type_identity_t<void (*)(T&, const ContestRecord&)> count = nullptr) {
    return {name, member, counted, count};
}

// The totals in summary.json's order, which is the order of their members.
inline constexpr auto study_total_fields = std::make_tuple(
    total_field("unfinished", &StudyTotals::unfinished, Counted::unfinished,
                [](std::int64_t& n, const ContestRecord&) { ++n; }),
    total_field("lengths", &StudyTotals::lengths, Counted::finished,
                [](Histogram& h, const ContestRecord& c) { ++h[c.frames]; }),
    total_field("births", &StudyTotals::births, Counted::finished,
                [](Histogram& h, const ContestRecord& c) { ++h[c.births]; }),
    total_field("deaths", &StudyTotals::deaths, Counted::finished,
                [](Histogram& h, const ContestRecord& c) { ++h[c.deaths]; }),
    total_field("children", &StudyTotals::children, Counted::finished,
                [](std::int64_t& n, const ContestRecord& c) { n += c.births; }),
    total_field("children_with_trait", &StudyTotals::children_with_trait, Counted::finished,
                [](TraitCounts& n, const ContestRecord& c) {
                    for (int h = 0; h < trait_count; ++h) {
                        n[h] += c.births_with_trait[h];
                    }
                }),
    total_field("survivors", &StudyTotals::survivors, Counted::with_survivor,
                [](std::int64_t& n, const ContestRecord&) { ++n; }),
    total_field("founder_survivors", &StudyTotals::founder_survivors, Counted::with_survivor,
                [](std::int64_t& n, const ContestRecord& c) { n += c.survivor.founder ? 1 : 0; }),
    total_field("survivors_with_trait", &StudyTotals::survivors_with_trait, Counted::with_survivor,
                [](TraitCounts& n, const ContestRecord& c) {
                    for (int h = 0; h < trait_count; ++h) {
                        n[h] += c.survivor.trait[h] ? 1 : 0;
                    }
                }),
    total_field("child_survivors_with_trait", &StudyTotals::child_survivors_with_trait,
                Counted::with_survivor,
                [](TraitCounts& n, const ContestRecord& c) {
                    for (int h = 0; h < trait_count; ++h) {
                        n[h] += !c.survivor.founder && c.survivor.trait[h] ? 1 : 0;
                    }
                }),
    total_field("survivors_by_founder", &StudyTotals::survivors_by_founder, Counted::with_survivor,
                [](FounderCounts& n, const ContestRecord& c) {
                    if (c.survivor.founder_slot >= 0 && c.survivor.founder_slot < 4) {
                        ++n[static_cast<std::size_t>(c.survivor.founder_slot)];
                    }
                }),
    total_field("survivor_generations", &StudyTotals::survivor_generations, Counted::with_survivor,
                [](Histogram& h, const ContestRecord& c) { ++h[c.survivor.generation]; }),
    total_field("selection", &StudyTotals::selection, Counted::runs),
    total_field("control", &StudyTotals::control, Counted::runs));

// Calls `visit` with each of study_total_fields, in order.
template <typename Visit> void for_each_total(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, study_total_fields);
}

// The descriptive shares of finished contests: how many of a group carry each trait. summary.txt,
// summary.json and the chart of trait shares show these groups, in this order.
struct TraitShareGroup {
    const char* heading;   // summary.txt's column and the chart's legend
    const char* json_name; // in summary.json's figures
    TraitCounts StudyTotals::*carriers;
    std::int64_t (*of)(const StudyTotals&); // the group's size
};
inline constexpr TraitShareGroup trait_share_groups[] = {
    {"children born", "children_born", &StudyTotals::children_with_trait,
     [](const StudyTotals& t) { return t.children; }},
    {"survivors", "survivors", &StudyTotals::survivors_with_trait,
     [](const StudyTotals& t) { return t.survivors; }},
    {"surviving children", "surviving_children", &StudyTotals::child_survivors_with_trait,
     [](const StudyTotals& t) { return t.survivors - t.founder_survivors; }},
};

} // namespace lab
