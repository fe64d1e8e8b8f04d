#include "platform/call_log.h"
#include "platform/changes.h"
#include "platform/context.h"
#include "platform/generator.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/raster.h"
#include "sim/encounter.h"
#include "sim/simulation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The frames timed by the batch benchmarks, by seed. Seed 5 from its start crosses five survivor
// screens in 3,000 frames, with 1 to 7 organisms on the table (3.1 on average). Seed 20157 from
// frame 10,000 is one contest with 14 to 30 on the table (26.2 on average): a full table.
struct Workload {
    std::uint32_t seed;
    int first_frame;
};
constexpr Workload sparse_table{5, 0};
constexpr Workload full_table{20157, 10000};
constexpr int batch_frames = 3000;

Workload workload_of(std::int64_t seed) {
    return seed == full_table.seed ? full_table : sparse_table;
}

enum class Output { framebuffer, no_pixels, call_log };

// A headless run that owns everything a frame touches, bound to the calling thread.
struct HeadlessRun {
    explicit HeadlessRun(Output output) {
        context.backend = &backend;
        context.draw_pixels = output != Output::no_pixels;
        if (output == Output::call_log) {
            null_stream = std::fopen("/dev/null", "w");
            if (null_stream == nullptr) {
                std::perror("/dev/null");
                std::exit(1);
            }
            call_log = new platform::CallLog(null_stream);
            context.observer = call_log;
        }
    }
    ~HeadlessRun() {
        delete call_log;
        if (null_stream != nullptr) {
            std::fclose(null_stream);
        }
    }
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // A started screen and a freshly seeded contest, as at the start of the program.
    void start(std::uint32_t seed) {
        platform::srand(seed);
        platform::initgraph(nullptr, nullptr, "");
        seed_contest(aaa);
    }

    // The run at the workload's first frame, reached once and then restored before each batch,
    // so that every batch times the same frames.
    void reach(const Workload& workload) {
        start(workload.seed);
        for (int frame = 0; frame < workload.first_frame; ++frame) {
            run_frame(aaa, nullptr);
        }
        std::memcpy(saved_aaa, aaa, sizeof aaa);
        saved_generator_state = context.generator_state;
        saved_screen = context.screen;
    }
    void restore() {
        std::memcpy(aaa, saved_aaa, sizeof aaa);
        context.generator_state = saved_generator_state;
        context.screen = saved_screen;
    }

    platform::HeadlessBackend backend{0};
    platform::Context context;
    platform::ContextBinding binding{context};
    std::FILE* null_stream = nullptr;
    platform::CallLog* call_log = nullptr;
    organism aaa[slot_count] = {};
    organism saved_aaa[slot_count] = {};
    std::uint32_t saved_generator_state = 0;
    platform::Screen saved_screen;
};

void run_batches(benchmark::State& state, Output output) {
    // Reached with drawing as the output will do it, so that the screen is the one it would be.
    HeadlessRun run(output);
    run.reach(workload_of(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        run.restore();
        // The batch's frames follow each other as a run's do, keeping their partner rows from
        // one to the next; the restore made the table anew, so the first frame takes them.
        kept_rows rows;
        state.ResumeTiming();
        for (int frame = 0; frame < batch_frames; ++frame) {
            run_frame(run.aaa, nullptr, faithful_rules, rows);
        }
        benchmark::DoNotOptimize(run.context.screen.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * batch_frames);
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * batch_frames), benchmark::Counter::kIsRate);
}

// (a) Frames drawn into the framebuffer; the argument is the workload's seed.
void frames_framebuffer(benchmark::State& state) {
    run_batches(state, Output::framebuffer);
}
BENCHMARK(frames_framebuffer)->Arg(5)->Arg(20157)->Unit(benchmark::kMillisecond);

// (b) The same frames with pixels skipped and no call observer, as a study runs them.
void frames_no_pixels(benchmark::State& state) {
    run_batches(state, Output::no_pixels);
}
BENCHMARK(frames_no_pixels)->Arg(5)->Arg(20157)->Unit(benchmark::kMillisecond);

// (c) Frames drawn into the framebuffer with every call logged as text to /dev/null.
void frames_call_log(benchmark::State& state) {
    run_batches(state, Output::call_log);
}
BENCHMARK(frames_call_log)->Arg(5)->Arg(20157)->Unit(benchmark::kMillisecond);

// One erase and redraw of a figure (organism::place), the unit every move is made of. The
// argument is the trait mask: 0 is a bare circle, 15 carries all four marks.
void figure_place(benchmark::State& state) {
    HeadlessRun run(Output::framebuffer);
    run.start(sparse_table.seed);
    organism& o = run.aaa[0];
    o.initiate(9, 300, 200, 0, 0, 12, 1);
    for (std::int16_t h = 0; h < 4; ++h) {
        if ((state.range(0) & (1 << h)) != 0) {
            o.settrait(h);
        } else {
            o.unsettrait(h);
        }
    }
    std::int16_t offset = 0;
    for (auto _ : state) {
        o.place(static_cast<std::int16_t>(300 + offset), 200);
        offset = static_cast<std::int16_t>(offset ^ 1);
    }
    benchmark::DoNotOptimize(run.context.screen.pixels.data());
}
BENCHMARK(figure_place)->Arg(0)->Arg(15);

// A whole contest, from its seeding to the frame that finds fewer than two alive, drawn into the
// framebuffer. The argument is the seed: 5 ends after 1,105 frames, 10 after 3,381.
void whole_contest(benchmark::State& state) {
    HeadlessRun run(Output::framebuffer);
    std::int64_t frames = 0;
    for (auto _ : state) {
        run.start(static_cast<std::uint32_t>(state.range(0)));
        while (census(run.aaa) >= 2) {
            run_frame(run.aaa, nullptr);
            ++frames;
        }
    }
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(whole_contest)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

// What a frame of the full table changed, against the frame before, as each view looks for it.
// The argument is the tile width: 16 is the window's 16 x 8 tiles joined downwards, 8 the
// canvas's bands of words, 640 the bounds alone (the explorer window, the GIF writer).
void find_changes(benchmark::State& state) {
    HeadlessRun run(Output::framebuffer);
    run.reach(full_table);
    std::vector<platform::Screen> screens(64);
    for (platform::Screen& screen : screens) {
        run_frame(run.aaa, nullptr);
        screen = run.context.screen;
    }
    const int width = static_cast<int>(state.range(0));
    const platform::Tiling tiling = width == 16  ? platform::Tiling{16, 8, 0, true}
                                    : width == 8 ? platform::Tiling{8, 16, 4, false}
                                                 : platform::Tiling{640, 480};
    std::size_t frame = 0;
    for (auto _ : state) {
        const std::size_t next = (frame + 1) % screens.size();
        benchmark::DoNotOptimize(platform::find_changes(screens[frame], screens[next], tiling));
        frame = next;
    }
}
BENCHMARK(find_changes)->Arg(16)->Arg(8)->Arg(640)->Unit(benchmark::kMicrosecond);

} // namespace

// The painter's primitives alone, at the sizes a frame uses most: a body circle of radius 10
// wholly on the screen, one near the top-left corner that needs clipping, and the counter text.
void raster_circle(benchmark::State& state) {
    platform::Screen screen;
    const int center = static_cast<int>(state.range(0));
    for (auto _ : state) {
        platform::draw_circle(screen, center, center, 10, 9);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(raster_circle)->Arg(200)->Arg(5);

void raster_text(benchmark::State& state) {
    platform::Screen screen;
    for (auto _ : state) {
        platform::draw_text(screen, 5, 5, "ORGANISMS REMAINING:", 15);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(raster_text);
