#pragma once

#include "organism/rules.h"

#include <cstdint>
#include <string>

namespace explorer_page {

// What the page's downloads hold, made by running the seed again headless, on a context and
// generator of its own, with the lab's own rows: the same bytes the lab writes.
//
//   events_csv(5, 120) == the file of `organisms-lab run --seed 5 --frames 120 --events FILE`

// The run's events up to and including frame `frames`, as `run --events` writes them.
std::string events_csv(std::uint16_t seed, std::int64_t frames,
                       const rules& variant = faithful_rules);

// The header of a study's frames.csv and its rows of one contest of the seed's run, up to and
// including frame `frames`, as `study --seeds S --frames N --frames-table` writes them.
std::string contest_series_csv(std::uint16_t seed, std::int64_t frames, std::int64_t contest,
                               const rules& variant = faithful_rules);

// Each hands its file to the page, which offers it as a download named by seed and frame.
// A variant's files are made under its rules and named by them too.
void offer_events(std::uint16_t seed, std::int64_t frames, const rules& variant);
void offer_series(std::uint16_t seed, std::int64_t frames, std::int64_t contest,
                  const rules& variant);

} // namespace explorer_page
