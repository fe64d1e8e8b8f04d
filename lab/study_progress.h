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

// How progress reaches standard error: a bar redrawn in place on a terminal, or, when forced
// for a log, a line of its own every so often.
class ProgressLine {
  public:
    // `delay`: how long the work runs before anything shows, so that short work stays quiet.
    ProgressLine(bool forced, std::chrono::milliseconds delay);
    // Clears a bar left on the terminal, so that a message after it starts a clean line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Draws `done` of `total` with `what` ("12/100 seeds") when it is time to.
    void update(double done, std::int64_t frames_done, std::int64_t frames_total, const char* what);
    // True on a terminal, where the closing line must first clear the bar.
    bool terminal() const { return terminal_; }
    // Forgets the bar: the closing line takes its place.
    void closed() { bar_shown_ = false; }
    double elapsed_seconds() const;

  private:
    bool terminal_;
    bool shown_;
    bool bar_shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point next_;
};

// A progress bar on standard error while a study runs, redrawn in place, when standard error is
// a terminal (or lines for a log, when forced); otherwise nothing until finish(), which writes
// one line.
class StudyProgress {
  public:
    StudyProgress(std::int64_t seeds, std::int64_t frames_per_seed, StudyThreads threads,
                  bool forced = false);
    StudyProgress(const StudyProgress&) = delete;
    StudyProgress& operator=(const StudyProgress&) = delete;

    // Called every so often by the thread that gathers results.
    void update(std::int64_t seeds_done, std::int64_t frames_done);
    // Called once after the last result: the closing line.
    void finish(std::int64_t seeds_done, std::int64_t frames_done);

    double elapsed_seconds() const { return line_.elapsed_seconds(); }

  private:
    std::int64_t seeds_;
    std::int64_t frames_total_;
    StudyThreads threads_;
    ProgressLine line_;
};

// The progress of one long run, from its first second on, on a terminal or when forced.
class RunProgress {
  public:
    RunProgress(std::int64_t frames, bool forced);
    // Called after every frame; looks at the clock only every so many.
    void update(std::int64_t frame) {
        if ((frame & 4095) == 0) {
            line_.update(static_cast<double>(frame) / static_cast<double>(frames_), frame, frames_,
                         nullptr);
        }
    }

  private:
    std::int64_t frames_;
    ProgressLine line_;
};

} // namespace lab
