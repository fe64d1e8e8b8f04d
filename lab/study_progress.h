#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace lab {

// The worker threads that a study started, and how many it meant to (no more than the seeds and
// the hardware threads): fewer start when the system allows no more.
struct StudyThreads {
    int started = 1;
    int planned = 1;
};

// A progress bar on standard error while a study runs, redrawn in place, when standard error is
// a terminal; otherwise nothing until finish(), which writes one line.
class StudyProgress {
  public:
    StudyProgress(std::int64_t seeds, std::int64_t frames_per_seed, StudyThreads threads);
    // Clears a bar left without finish(), so that a message after it starts a clean line.
    ~StudyProgress();
    StudyProgress(const StudyProgress&) = delete;
    StudyProgress& operator=(const StudyProgress&) = delete;

    // Called every so often by the thread that gathers results.
    void update(std::int64_t seeds_done, std::int64_t frames_done);
    // Called once after the last result: the closing line.
    void finish(std::int64_t seeds_done, std::int64_t frames_done);

    double elapsed_seconds() const;

  private:
    std::int64_t seeds_;
    std::int64_t frames_total_;
    StudyThreads threads_;
    bool terminal_;
    bool bar_shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_drawn_;
};

} // namespace lab
