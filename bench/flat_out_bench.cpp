// The explorer's frames flat out, without a window, against the same frames bare: two runs of
// one seed go on side by side, a stretch of frames each in turn, so that the machine's swings
// of speed, which here reach a third within seconds, touch both alike.
//   bare      the frames with the picture drawn and only a count of frames watching, as the
//             lab runs them;
//   explorer  the explorer's moments (its model, lineage, tree and checkpoints), held by its
//             own backend as under the window, which here shows nothing and gives no input.
// Each one's time is its own stretches', on the steady clock and on the thread's CPU clock.
//
//     flat_out_bench [--seed 20157] [--frames 2000000] [--stretch 20000]
#include "bench/bare_run.h"
#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"
#include "explorer/session.h"

#include "platform/backend.h"
#include "platform/context.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A window that shows nothing and is never touched, on the steady clock: the explorer's own
// backend holds the frames as it holds them under the window.
class NoWindow final : public explorer::View {
  public:
    void present(const platform::Screen&) override {}
    bool handle_input(double) override { return false; }
    double now_ms() override {
        return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
    }
};

struct Explorer {
    explorer::Model model;
    explorer::Moments moments{model, explorer::desktop_checkpoint_budget};
    explorer::Pacing pacing{explorer::Pacing::fastest};
    NoWindow window;
    explorer::PacedBackend backend;
    platform::Context context;

    explicit Explorer(std::uint16_t seed) : backend(model, pacing, window, seed) {
        context.backend = &backend;
        moments.start(seed, context);
    }
    void run_to(std::int64_t frame) {
        while (moments.frame() < frame) {
            moments.run_pass();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    std::uint16_t seed = 20157;
    std::int64_t frames = 2'000'000;
    std::int64_t stretch = 20'000;
    bool usage = argc % 2 == 0;
    for (int i = 1; i + 1 < argc && !usage; i += 2) {
        const std::string name = argv[i];
        const long long value = std::strtoll(argv[i + 1], nullptr, 10);
        if (name == "--seed" && value >= 0 && value <= 65535) {
            seed = static_cast<std::uint16_t>(value);
        } else if (name == "--frames" && value > 0) {
            frames = value;
        } else if (name == "--stretch" && value > 0) {
            stretch = value;
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: flat_out_bench [--seed S] [--frames N] [--stretch N]\n");
        return 2;
    }
    BareRun bare(seed);
    Explorer explorer(seed);
    double seconds[2] = {};
    double cpu[2] = {};
    const auto timed = [](int way, auto&& run, double* wall, double* thread) {
        const Clock::time_point start = Clock::now();
        const double cpu_start = thread_seconds();
        run();
        wall[way] += seconds_between(start, Clock::now());
        thread[way] += thread_seconds() - cpu_start;
    };
    for (std::int64_t to = stretch; to < frames + stretch; to += stretch) {
        const std::int64_t frame = std::min(to, frames);
        timed(
            0, [&] { bare.run_to(frame); }, seconds, cpu);
        timed(
            1, [&] { explorer.run_to(frame); }, seconds, cpu);
    }
    const bool same = bare.context.screen.pixels == explorer.context.screen.pixels;
    std::printf("seed %u, frames 1 to %lld in stretches of %lld\n", seed,
                static_cast<long long>(frames), static_cast<long long>(stretch));
    std::printf("bare %.0f frames/s; explorer %.0f frames/s, %.3f x bare (%.3f by the thread's "
                "CPU time)%s\n",
                static_cast<double>(frames) / seconds[0], static_cast<double>(frames) / seconds[1],
                seconds[0] / seconds[1], cpu[0] / cpu[1], same ? "" : "; THE PICTURES DIFFER");
    return same ? 0 : 1;
}
