#pragma once

#include "lab/outcome.h"
#include "lab/study_command.h"
#include "lab/study_run.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lab {

// One seed's row of the atlas, added up from its contests as contests.csv has them.
struct AtlasSeed {
    std::uint16_t seed = 0;
    std::int64_t contests = 0;
    // The longest finished contest, the first of equals: the run's last contest, cut short by
    // its end, never counts. -1 when none finished.
    std::int64_t longest_frames = -1;
    std::int64_t longest_contest = 0;     // its number
    std::int64_t longest_first_frame = 0; // where it begins
    std::int64_t largest_population = 0;
    std::int64_t births = 0;
    std::int64_t deaths = 0;
    std::int64_t survivors = 0;
    std::int64_t deepest_generation = -1; // of a survivor; -1 without one
    std::array<std::int64_t, trait_count> survivors_with_trait{};
    std::int64_t founder_survivors = 0;
    std::string founder_slots; // each survivor's founder slot, in contest order

    void add(const ContestRecord& contest);
};

// What the atlas page says of where its rows come from and where its links go.
struct AtlasHeader {
    std::uint16_t first_seed = 0;
    std::uint16_t last_seed = 0;
    std::int64_t frames = 0;
    std::string explorer; // the explorer page's address; a row's link adds ?seed=S
};

// atlas.html: the page with its rows inside, which opens from a file.
std::string atlas_html(const AtlasHeader& header, const std::vector<AtlasSeed>& seeds);

struct AtlasOptions {
    StudyOptions study;   // the seeds to run, when no folder is given
    std::string from_dir; // a study's folder to make the atlas of, instead of running one
    std::string explorer; // empty: the installed explorer page if there is one, else beside
};

// The explorer's address when none is given: the page installed with this program, else
// explorer.html beside the atlas.
std::string default_explorer_address();

// Either a study of the seeds with atlas.html beside its files, or atlas.html of a study's
// folder (one study's or a merge of shards): both give the same page for the same seeds.
CommandOutcome atlas(const AtlasOptions& options);

} // namespace lab
