// The explorer's seeks: a run brought to a frame with its checkpoints taken on the way, then
// seeks to random frames of it, one after another as a user scrubbing the timeline makes them;
// then the run carried on to a longer frame to show the checkpoints' memory stays in budget.
// First, the same frames bare, as the lab runs them with a picture, against the explorer's run
// to the first frame: what the explorer's bookkeeping costs, with no window to show.
//
//     seek_bench [--seeds 42,20157] [--frames 1000000] [--seeks 200] [--long 10000000]
//                [--budget-mib 64]
#include "bench/bare_run.h"
#include "explorer/model.h"
#include "explorer/moments.h"

#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/encounter.h"
#include "sim/simulation.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The values used for options the command line leaves out; parse overwrites them in place.
struct Options {
    std::vector<std::uint16_t> seeds{42, 20157};
    std::int64_t frames = 1'000'000;
    int seeks = 200;
    std::int64_t long_frames = 10'000'000;
    std::size_t budget = explorer::desktop_checkpoint_budget;
};

// Reads the arguments as name and value pairs, and returns false on an unknown name so that main
// prints the usage.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--seeds") {
            // A given list replaces the two default seeds instead of adding to them.
            options.seeds.clear();
            for (const char* at = value; *at != '\0';) {
                char* end = nullptr;
                options.seeds.push_back(static_cast<std::uint16_t>(std::strtoul(at, &end, 10)));
                // strtoul leaves end at the first character it did not read. In "42,20157" that is
                // the comma, so at moves past it to the 2; after the second number it is the
                // terminator, and the loop ends. In "42x" it is the x, at stays equal to end, and
                // the list is refused.
                at = *end == ',' ? end + 1 : end;
                if (end == at && *end != '\0') {
                    return false;
                }
            }
        } else if (name == "--frames") {
            options.frames = std::strtoll(value, nullptr, 10);
        } else if (name == "--seeks") {
            options.seeks = std::atoi(value);
        } else if (name == "--long") {
            options.long_frames = std::strtoll(value, nullptr, 10);
        } else if (name == "--budget-mib") {
            // MiB to bytes: 64 becomes 67,108,864.
            options.budget = std::strtoull(value, nullptr, 10) << 20;
        } else {
            return false;
        }
    }
    // With the program's name counted, whole pairs make argc odd. The loop never looks at a last
    // name without a value, so "--seeks" alone, with argc 2, is refused here. Both counts must be
    // positive, as the random frames are drawn from 1 to frames and the percentiles need at least
    // one time. The long frame is not checked: any value not above frames, such as 0, just leaves
    // that leg out.
    return argc % 2 == 1 && options.frames > 0 && options.seeks > 0;
}

// The process's resident memory at its peak and now, from /proc, in MiB.
std::string resident_memory() {
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return "resident memory unknown";
    }
    char line[256];
    std::string out;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        long long kib = 0;
        for (const char* field : {"VmHWM", "VmRSS"}) {
            const std::size_t length = std::strlen(field);
            // The colon must follow directly, so that a longer field name with the same beginning
            // does not match.
            if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
                // strtoll skips the blanks before the number and stops at the unit after it.
                kib = std::strtoll(line + length + 1, nullptr, 10);
                // The third letter tells the fields apart, H in VmHWM and R in VmRSS. The division
                // drops the remainder, so 2047 KiB shows as 1 MiB.
                out += std::string(out.empty() ? "" : ", ") +
                       (field[2] == 'H' ? "peak resident " : "resident ") +
                       std::to_string(kib / 1024) + " MiB";
            }
        }
    }
    std::fclose(file);
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The value below which `share` of the sorted values lie (nearest rank).
double percentile(const std::vector<double>& sorted, double share) {
    // Adding a half before the cast rounds to the nearest rank, counted from 1: of 200 values, the
    // share 0.5 gives 100.5, so rank 100 and index 99. The clamp lifts a rank of 0, as a share of
    // 0.1 of three values would give, to the first value. The values must not be empty, since the
    // last step subtracts 1 from the rank.
    const auto rank = static_cast<std::size_t>(share * static_cast<double>(sorted.size()) + 0.5);
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: seek_bench [--seeds S,S] [--frames N] [--seeks N] "
                             "[--long N] [--budget-mib M]\n");
        return 2;
    }
    for (const std::uint16_t seed : options.seeds) {
        // All of this is made anew for each seed, so no checkpoint or picture passes from one seed
        // to the next. The backend is declared before the context that points to it, and so
        // outlives it.
        explorer::Model model;
        explorer::Moments moments(model, options.budget);
        platform::HeadlessBackend backend(seed);
        platform::Context context;
        context.backend = &backend;
        moments.start(seed, context);
        // Both runs are started before either clock, so the two times compare the running of
        // frames and not the setting up.
        BareRun bare(seed);
        const auto bare_start = std::chrono::steady_clock::now();
        bare.run_to(options.frames);
        const double bare_seconds = seconds_since(bare_start);
        auto start = std::chrono::steady_clock::now();
        // From a fresh start this seek has to run all the frames, which makes it the counterpart
        // of the bare run above.
        moments.seek(options.frames);
        const double explorer_seconds = seconds_since(start);
        // The pictures must be compared here, while both runs stand at the same frame; the seeks
        // below move the explorer's screen elsewhere. The ratio is bare time over explorer time,
        // so 2.00 s against 2.50 s prints 0.800. A difference is only printed and does not change
        // the exit status.
        std::printf("seed %u: %lld frames bare in %.2f s, with the explorer's bookkeeping in "
                    "%.2f s (%.3f x the bare speed)%s\n",
                    seed, static_cast<long long>(options.frames), bare_seconds, explorer_seconds,
                    bare_seconds / explorer_seconds,
                    bare.context.screen.pixels == context.screen.pixels ? ""
                                                                        : "; THE PICTURES DIFFER");
        std::printf(
            "seed %u: %lld frames run in %.2f s; %zu checkpoints every %lld frames, "
            "%.1f MiB (%s)\n",
            seed, static_cast<long long>(options.frames), explorer_seconds,
            moments.checkpoint_count(), static_cast<long long>(moments.checkpoint_interval()),
            static_cast<double>(moments.checkpoint_bytes()) / (1 << 20), resident_memory().c_str());
        // Seeded with the run's own seed, so that repeating the benchmark with the same options
        // seeks to the same frames in the same order.
        std::mt19937_64 random(seed);
        std::uniform_int_distribution<std::int64_t> frame_of(1, options.frames);
        std::vector<double> milliseconds;
        for (int i = 0; i < options.seeks; ++i) {
            // Drawn before the clock starts, to keep the generator out of the seek's time.
            const std::int64_t frame = frame_of(random);
            start = std::chrono::steady_clock::now();
            moments.seek(frame);
            milliseconds.push_back(seconds_since(start) * 1000);
        }
        // percentile needs sorted values, and the slowest is then the last one.
        std::sort(milliseconds.begin(), milliseconds.end());
        std::printf("seed %u: %d seeks to random frames 1 to %lld: median %.1f ms, 95th "
                    "percentile %.1f ms, slowest %.1f ms\n",
                    seed, options.seeks, static_cast<long long>(options.frames),
                    percentile(milliseconds, 0.5), percentile(milliseconds, 0.95),
                    milliseconds.back());
        // The time printed is for the whole seek, from wherever the last random one left the run,
        // and not just for the frames beyond the first leg.
        if (options.long_frames > options.frames) {
            start = std::chrono::steady_clock::now();
            moments.seek(options.long_frames);
            std::printf("seed %u: on to frame %lld in %.1f s: %zu checkpoints every %lld "
                        "frames, %.1f MiB of a budget of %.0f MiB (%s)\n",
                        seed, static_cast<long long>(options.long_frames), seconds_since(start),
                        moments.checkpoint_count(),
                        static_cast<long long>(moments.checkpoint_interval()),
                        static_cast<double>(moments.checkpoint_bytes()) / (1 << 20),
                        static_cast<double>(options.budget) / (1 << 20), resident_memory().c_str());
        }
        // Shows each seed's results before the next long run, even when the output goes to a file
        // or a pipe.
        std::fflush(stdout);
    }
    return 0;
}
