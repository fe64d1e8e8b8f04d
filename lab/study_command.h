#pragma once

#include "lab/outcome.h"
#include "lab/study_json.h"
#include "organism/rules.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace lab {

struct AtlasSeed;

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
    rules variant;
    bool print_summary = true; // a sweep keeps its combinations' summaries to their folders
};

// The run of every seed in the range, spread over worker threads, with its tables, summary
// (also printed on standard output) and charts in the output folder. Whatever the number of
// jobs, the files come out the same, byte for byte.
CommandOutcome study(const StudyOptions& options);

// Where the runs of a study are gathered, in seed order, and when to give up early.
struct StudyGathering {
    std::FILE* contests = nullptr; // the rows of contests.csv, without its header
    std::FILE* frames = nullptr;   // the rows of frames.csv, with --frames-table
    std::string frames_path;       // the file beside which each run's frames.csv rows wait
    // Asked by the gathering thread at each run it takes and every 100 ms while it waits; true
    // stops the workers between frames.
    std::function<bool()> stop;
    bool progress = true;                    // the progress bar and closing line on standard error
    std::vector<AtlasSeed>* atlas = nullptr; // when given, one row per seed for atlas.html
};

// The study's runs on worker threads (no more than its jobs, seeds and hardware threads),
// gathered into `totals` and `charts` as they come, in seed order. False when stopped before
// the end, or on a failure, which `error` then names.
bool run_study(const StudyOptions& options, const StudyGathering& gathering, StudyTotals& totals,
               ChartData& charts, std::string& error);

// What summary.json records of a study whose runs are all gathered.
StudyRecord study_record(const StudyOptions& options, const StudyTotals& totals,
                         const ChartData& charts);

} // namespace lab
