#include "lab/study_progress.h"

#include <unistd.h>

namespace lab {

namespace {

constexpr int bar_width = 30;
constexpr auto redraw_interval = std::chrono::milliseconds(200);

void format_duration(char* out, std::size_t size, double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    std::snprintf(out, size, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

} // namespace

StudyProgress::StudyProgress(std::int64_t seeds, std::int64_t frames_per_seed, StudyThreads threads)
    : seeds_(seeds), frames_total_(seeds * frames_per_seed), threads_(threads),
      terminal_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()),
      last_drawn_(start_ - redraw_interval) {}

StudyProgress::~StudyProgress() {
    if (bar_shown_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
}

double StudyProgress::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void StudyProgress::update(std::int64_t seeds_done, std::int64_t frames_done) {
    const auto now = std::chrono::steady_clock::now();
    if (!terminal_ || now - last_drawn_ < redraw_interval) {
        return;
    }
    last_drawn_ = now;
    bar_shown_ = true;
    const double elapsed = elapsed_seconds();
    const double done = frames_total_ > 0
                            ? static_cast<double>(frames_done) / static_cast<double>(frames_total_)
                            : 1.0;
    char bar[bar_width + 1];
    const auto filled = static_cast<int>(done * bar_width);
    for (int cell = 0; cell < bar_width; ++cell) {
        bar[cell] = cell < filled ? '#' : '-';
    }
    bar[bar_width] = '\0';
    const double rate = elapsed > 0 ? static_cast<double>(frames_done) / elapsed : 0.0;
    char left[32] = "?";
    if (rate > 0) {
        format_duration(left, sizeof left, static_cast<double>(frames_total_ - frames_done) / rate);
    }
    std::fprintf(stderr, "\r[%s] %lld/%lld seeds  %.0f frames/s  %s left \x1b[K", bar,
                 static_cast<long long>(seeds_done), static_cast<long long>(seeds_), rate, left);
    std::fflush(stderr);
}

void StudyProgress::finish(std::int64_t seeds_done, std::int64_t frames_done) {
    bar_shown_ = false; // the closing line takes its place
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
                 terminal_ ? "\r\x1b[K" : "", static_cast<long long>(seeds_done),
                 static_cast<long long>(seeds_), static_cast<long long>(frames_done), elapsed, took,
                 rate, threads_.started, threads_.started == 1 ? "job" : "jobs", fewer);
}

} // namespace lab
