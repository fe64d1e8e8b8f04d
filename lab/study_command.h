#pragma once

#include "lab/outcome.h"

#include <cstdint>
#include <string>

namespace lab {

struct StudyOptions {
    std::uint16_t first_seed = 0;
    std::uint16_t last_seed = 0;
    std::int64_t frames = 1;
    int jobs = 1;
    std::string out_dir;
    bool plots = false;
    bool frames_table = false;
    // When not empty, atlas.html goes beside the study's files, its links to this explorer page.
    std::string atlas_explorer;
    bool wait = false;     // for a folder that another command is writing into
    bool progress = false; // progress lines even when standard error is no terminal
};

// The run of every seed in the range, spread over worker threads, with its tables, summary
// (also printed on standard output) and charts in the output folder. Whatever the number of
// jobs, the files come out the same, byte for byte.
CommandOutcome study(const StudyOptions& options);

} // namespace lab
