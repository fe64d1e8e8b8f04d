// The explorer's frames flat out, without a window, against the same frames bare, and what each
// layer of its bookkeeping adds: five runs of one seed go on side by side, a stretch of frames
// each in turn, so that the machine's swings of speed, which here reach a third within seconds,
// touch them alike.
//   bare      the frames with the picture drawn and only a count of frames watching, as the
//             lab runs them;
//   tracker   the lineage's tracker watching, as the model's own tracker does;
//   model     the explorer's model (tracker, dead kept on lines, tree, series);
//   moments   the model in the explorer's moments (its checkpoints and timeline), on a
//             backend that holds no frame;
//   explorer  the moments held by the explorer's own backend as under the window, which here
//             shows nothing and gives no input.
// Each one's time is its own stretches', on the steady clock and on the thread's CPU clock.
//
//     flat_out_bench [--seed 20157] [--frames 2000000] [--stretch 20000]
#include "bench/bare_run.h"
#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"
#include "explorer/session.h"
#include "lineage/lineage.h"

#include "platform/backend.h"
#include "platform/context.h"
#include "platform/headless_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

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

// One way of running the frames, brought on to a frame at a time.
class Way {
  public:
    virtual ~Way() = default;
    virtual void run_to(std::int64_t frame) = 0;
    virtual const platform::Screen& screen() const = 0;
};

// The frames bare, or with the tracker's or the model's hooks watching and nothing holding them.
class Watched final : public Way {
  public:
    enum class By { nothing, tracker, model };
    Watched(std::uint16_t seed, By by)
        : tracker_hooks_(tracker_.observer()), run_(seed, by == By::tracker ? &tracker_hooks_
                                                          : by == By::model ? model_.observer()
                                                                            : nullptr) {}
    void run_to(std::int64_t frame) override { run_.run_to(frame); }
    const platform::Screen& screen() const override { return run_.context.screen; }

  private:
    lineage::Tracker tracker_{false};
    simulation_observer tracker_hooks_;
    explorer::Model model_;
    BareRun run_;
};

// The explorer's moments, on a backend that holds nothing or on the explorer's own.
class Held final : public Way {
  public:
    Held(std::uint16_t seed, bool paced)
        : paced_backend_(model_, pacing_, window_, seed), headless_backend_(seed) {
        if (paced) {
            context_.backend = &paced_backend_;
        } else {
            context_.backend = &headless_backend_;
        }
        moments_.start(seed, context_);
    }
    void run_to(std::int64_t frame) override {
        while (moments_.frame() < frame) {
            moments_.run_pass();
        }
    }
    const platform::Screen& screen() const override { return context_.screen; }

  private:
    explorer::Model model_;
    explorer::Moments moments_{model_, explorer::desktop_checkpoint_budget};
    explorer::Pacing pacing_{explorer::Pacing::fastest};
    NoWindow window_;
    explorer::PacedBackend paced_backend_;
    platform::HeadlessBackend headless_backend_;
    platform::Context context_;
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
    struct Timed {
        const char* name;
        std::unique_ptr<Way> way;
        double wall = 0;
        double cpu = 0;
        std::vector<double> stretch_cpu;
    };
    Timed ways[] = {
        {"bare", std::make_unique<Watched>(seed, Watched::By::nothing), 0, 0, {}},
        {"tracker", std::make_unique<Watched>(seed, Watched::By::tracker), 0, 0, {}},
        {"model", std::make_unique<Watched>(seed, Watched::By::model), 0, 0, {}},
        {"moments", std::make_unique<Held>(seed, false), 0, 0, {}},
        {"explorer", std::make_unique<Held>(seed, true), 0, 0, {}},
    };
    constexpr std::size_t way_count = std::size(ways);
    std::size_t first = 0;
    for (std::int64_t to = stretch; to < frames + stretch; to += stretch) {
        const std::int64_t frame = std::min(to, frames);
        // Each stretch begins with another way, so that none always follows the same.
        for (std::size_t n = 0; n < way_count; ++n) {
            Timed& timed = ways[(first + n) % way_count];
            const Clock::time_point start = Clock::now();
            const double cpu_start = thread_seconds();
            timed.way->run_to(frame);
            const double cpu_taken = thread_seconds() - cpu_start;
            timed.wall += seconds_between(start, Clock::now());
            timed.cpu += cpu_taken;
            timed.stretch_cpu.push_back(cpu_taken);
        }
        first = (first + 1) % way_count;
    }
    // The median over the stretches of the bare one's time against each way's: a stretch the
    // machine slowed counts for no more than one.
    const auto median_share = [&](const Timed& timed) {
        std::vector<double> shares;
        for (std::size_t i = 0; i < timed.stretch_cpu.size(); ++i) {
            shares.push_back(ways[0].stretch_cpu[i] / timed.stretch_cpu[i]);
        }
        std::nth_element(shares.begin(), shares.begin() + shares.size() / 2, shares.end());
        return shares[shares.size() / 2];
    };
    std::printf("seed %u, frames 1 to %lld in stretches of %lld, each way in turn\n", seed,
                static_cast<long long>(frames), static_cast<long long>(stretch));
    std::printf("%-9s %10s %8s %8s %8s %14s\n", "way", "frames/s", "of bare", "by CPU", "median",
                "ns a frame more");
    bool same = true;
    const Timed& bare = ways[0];
    for (const Timed& timed : ways) {
        const bool this_same = timed.way->screen().pixels == bare.way->screen().pixels;
        same = same && this_same;
        std::printf("%-9s %10.0f %8.3f %8.3f %8.3f %14.1f%s\n", timed.name,
                    static_cast<double>(frames) / timed.wall, bare.wall / timed.wall,
                    bare.cpu / timed.cpu, median_share(timed),
                    (timed.cpu - bare.cpu) * 1e9 / static_cast<double>(frames),
                    this_same ? "" : "  THE PICTURE DIFFERS");
    }
    return same ? 0 : 1;
}
