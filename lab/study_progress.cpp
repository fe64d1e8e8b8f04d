/*
 * Reports progress on standard error. StudyProgress and RunProgress turn their counts into a
 * fraction and pass it to a ProgressLine, which decides whether and when to write. On a terminal
 * it redraws one line in place, and otherwise, if forced, it writes separate lines. finish()
 * writes its closing line in any case, and must first make the ProgressLine forget its bar.
 */
#include "lab/study_progress.h"

#include <string>
#include <unistd.h>

namespace lab {

namespace {

constexpr int bar_width = 30;
constexpr auto redraw_interval = std::chrono::milliseconds(200);
// A log is read later, line by line: a line every so often says enough.
constexpr auto log_interval = std::chrono::seconds(10);

// Rounds to the nearest second, for durations that are not negative: 3725.6 becomes 3726 and
// prints as 1:02:06. Hours are not wrapped into days.
void format_duration(char* out, std::size_t size, double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    std::snprintf(out, size, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

} // namespace

// shown_ reads terminal_ and next_ reads start_, so the members must stay declared in this order.
// The steady clock keeps a change of the system time out of the rates.
ProgressLine::ProgressLine(bool forced, std::chrono::milliseconds delay)
    : terminal_(::isatty(STDERR_FILENO) == 1), shown_(terminal_ || forced),
      start_(std::chrono::steady_clock::now()), next_(start_ + delay) {}

// Returns to the start of the line and erases it, but only if a bar is still there. After closed()
// it would wipe out the closing line.
ProgressLine::~ProgressLine() {
    if (bar_shown_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
}

double ProgressLine::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Cheap to call often: until next_ is reached it only reads the clock. `done` is a fraction from 0
// to 1, and a null `what` shows the frame count.
void ProgressLine::update(double done, std::int64_t frames_done, std::int64_t frames_total,
                          const char* what) {
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) {
        return;
    }
    // Counted from now, not from the time that was due, so a late call is not followed by a burst
    // of catching up.
    next_ =
        now + (terminal_ ? std::chrono::duration_cast<std::chrono::milliseconds>(redraw_interval)
                         : std::chrono::duration_cast<std::chrono::milliseconds>(log_interval));
    const double elapsed = elapsed_seconds();
    // The average since the start, not the current speed. After 3000 of 12000 frames in 6 s it is
    // 500 frames/s, which leaves 9000 / 500 = 18 s.
    const double rate = elapsed > 0 ? static_cast<double>(frames_done) / elapsed : 0.0;
    char left[32] = "?";
    if (rate > 0) {
        format_duration(left, sizeof left, static_cast<double>(frames_total - frames_done) / rate);
    }
    std::string amount = what != nullptr ? what
                                         : "frame " + std::to_string(frames_done) + "/" +
                                               std::to_string(frames_total);
    if (terminal_) {
        bar_shown_ = true;
        char bar[bar_width + 1];
        const auto filled = static_cast<int>(done * bar_width);
        for (int cell = 0; cell < bar_width; ++cell) {
            bar[cell] = cell < filled ? '#' : '-';
        }
        bar[bar_width] = '\0';
        // No newline, so that the next \r overwrites this line. The erase at the end removes what
        // is left of a longer one.
        std::fprintf(stderr, "\r[%s] %s  %.0f frames/s  %s left \x1b[K", bar, amount.c_str(), rate,
                     left);
    } else {
        std::fprintf(stderr, "progress: %s (%.1f %%), %.0f frames/s, %s left\n", amount.c_str(),
                     100 * done, rate, left);
    }
    std::fflush(stderr);
}

StudyProgress::StudyProgress(std::int64_t seeds, std::int64_t frames_per_seed, StudyThreads threads,
                             bool forced)
    : seeds_(seeds), frames_total_(seeds * frames_per_seed), threads_(threads),
      // On a terminal the bar shows at once; a log gets its first line after a second.
      line_(forced, ::isatty(STDERR_FILENO) == 1 ? std::chrono::milliseconds(0)
                                                 : std::chrono::milliseconds(1000)) {}

void StudyProgress::update(std::int64_t seeds_done, std::int64_t frames_done) {
    // A study of no frames counts as complete, which avoids dividing by zero.
    const double done = frames_total_ > 0
                            ? static_cast<double>(frames_done) / static_cast<double>(frames_total_)
                            : 1.0;
    const std::string what = std::to_string(seeds_done) + "/" + std::to_string(seeds_) + " seeds";
    line_.update(done, frames_done, frames_total_, what.c_str());
}

// Forgets the bar before writing, so that the destructor leaves this line alone, and clears the
// bar itself on a terminal.
void StudyProgress::finish(std::int64_t seeds_done, std::int64_t frames_done) {
    line_.closed();
    const double elapsed = elapsed_seconds();
    char took[32];
    format_duration(took, sizeof took, elapsed);
    const double rate = elapsed > 0 ? static_cast<double>(frames_done) / elapsed : 0.0;
    char fewer[96] = "";
    if (threads_.started < threads_.planned) {
        std::snprintf(fewer, sizeof fewer, " (of %d planned: the system would start no more)",
                      threads_.planned);
    }
    std::fprintf(stderr,
                 "%sstudy: %lld/%lld seeds, %lld frames in %.2f s (%s), %.0f frames/s, %d %s%s\n",
                 line_.terminal() ? "\r\x1b[K" : "", static_cast<long long>(seeds_done),
                 static_cast<long long>(seeds_), static_cast<long long>(frames_done), elapsed, took,
                 rate, threads_.started, threads_.started == 1 ? "job" : "jobs", fewer);
}

// Waits a second even on a terminal, so a short run shows nothing. There is no closing line: the
// destructor removes the bar.
RunProgress::RunProgress(std::int64_t frames, bool forced)
    : frames_(frames), line_(forced, std::chrono::milliseconds(1000)) {}

} // namespace lab
