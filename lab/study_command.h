#pragma once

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
};

enum class StudyStatus {
    done,
    bad_arguments, // nothing was written
    failed,        // nothing was written, or only some whole files
    interrupted,   // stopped by a signal; nothing was written
};

struct StudyOutcome {
    StudyStatus status = StudyStatus::done;
    std::string message; // why, when not done
};

// "FIRST-LAST" or a single seed, each 0 to 65535, FIRST not above LAST. Empty string on success,
// else why not.
std::string parse_seed_range(const std::string& text, std::uint16_t& first, std::uint16_t& last);

// The run of every seed in the range, spread over worker threads, with its tables, summary
// (also printed on standard output) and charts in the output folder. Whatever the number of
// jobs, the files come out the same, byte for byte.
StudyOutcome study(const StudyOptions& options);

} // namespace lab
