#pragma once

#include "lab/control.h"
#include "lab/selection.h"
#include "organism/organism.h"
#include "organism/rules.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
struct Context;
}

namespace lab {

// What a study keeps of one organism: what it was born with, which never changes.
struct OrganismTraits {
    std::int16_t size = 0;
    std::int16_t color = 0;
    std::array<bool, trait_count> trait{};
    bool founder = false;
    std::int64_t id = 0;         // as lineage gives it, counted from 0 over the run
    std::int32_t generation = 0; // 0 for founders
    std::int16_t founder_slot = 0;
};

// One contest of one seed's run, counted from the simulation's own birth and death events.
struct ContestRecord {
    std::int64_t contest = 0;     // 1 for the run's first contest, as in the run's table
    std::int64_t first_frame = 0; // the run's number of the contest's first normal frame
    std::int64_t frames = 0;      // normal frames the contest lasted
    bool finished = false;        // ended on the survivor screen before the run ended
    std::int64_t births = 0;
    std::int64_t deaths = 0;
    std::array<std::int64_t, trait_count> births_with_trait{};
    std::int64_t peak_population = 0; // most organisms alive at one moment
    bool has_survivor = false;        // only for a finished contest
    OrganismTraits survivor;
};

// Living organisms and trait carriers, summed over the frames of one bin of consecutive frames.
struct LivingTotals {
    std::int64_t population = 0;
    std::array<std::int64_t, trait_count> carriers{};

    void add(const LivingTotals& other) {
        population += other.population;
        for (int h = 0; h < trait_count; ++h) {
            carriers[h] += other.carriers[h];
        }
    }
};

struct SeedRequest {
    std::uint16_t seed = 0;
    std::int64_t frames = 1;
    std::FILE* frame_rows = nullptr; // where to write the frames.csv rows, if anywhere
    std::int64_t bin_frames = 0;     // fill SeedResult::living_bins when above 0
    // When given (with bin_frames), the bins are added here instead, to a sum over many runs
    // that is sized for them: a run then allocates none of its own.
    std::vector<LivingTotals>* living_sum = nullptr;
    // When given, the run uses this context (a worker's, kept from run to run) instead of making
    // one: a context holds a whole screen, which would be cleared again for every run.
    platform::Context* context = nullptr;
    rules variant;
};

struct SeedResult {
    std::uint16_t seed = 0;
    bool completed = false; // false when the study was interrupted during this run
    std::vector<ContestRecord> contests;
    // After each normal frame, summed over bins of bin_frames frames.
    std::vector<LivingTotals> living_bins;
    SelectionTotals selection{};
    ControlRun control;
};

// Progress shared with the thread that reports it, and the request to stop early.
struct StudySignals {
    std::atomic<std::int64_t> frames_done{0};
    std::atomic<bool> stop{false};
};

// The run that `organisms-lab run --seed S --frames N` makes, with the same draws, on the calling
// thread and without pixels; counts every birth and death as it happens.
SeedResult study_seed(const SeedRequest& request, StudySignals& signals);

} // namespace lab
