#pragma once

#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/encounter.h"
#include "sim/simulation.h"

#include <cstdint>

// A run of `seed` with the picture drawn and nothing but a count of frames watching, rows kept
// from frame to frame, as the lab's whole runs keep them: the frames bare, against which the
// explorer's benchmarks time its own. Given `watching`, its hooks are called too, before the
// count: the same frames with one layer of the explorer's bookkeeping.
struct BareRun {
    platform::HeadlessBackend backend;
    platform::Context context;
    organism aaa[max_slot_count] = {};
    kept_rows rows;
    std::int64_t frames = 0;
    const simulation_observer* watching = nullptr;
    simulation_observer observer{};

    explicit BareRun(std::uint16_t seed, const simulation_observer* watched_by = nullptr)
        : backend(seed), watching(watched_by) {
        context.backend = &backend;
        observer.user = this;
        observer.frame_done = [](void* user, const organism* aaa) {
            auto& run = *static_cast<BareRun*>(user);
            if (run.watching != nullptr) {
                run.watching->frame_done(run.watching->user, aaa);
            }
            ++run.frames;
        };
        if (watching != nullptr) {
            observer.contest_seeded = [](void* user, const organism* aaa) {
                const simulation_observer& watching = *static_cast<BareRun*>(user)->watching;
                watching.contest_seeded(watching.user, aaa);
            };
            observer.born = [](void* user, std::int16_t k, std::int16_t i, std::int16_t j,
                               const organism& child) {
                const simulation_observer& watching = *static_cast<BareRun*>(user)->watching;
                watching.born(watching.user, k, i, j, child);
            };
            observer.died = [](void* user, std::int16_t slot, std::int16_t killer) {
                const simulation_observer& watching = *static_cast<BareRun*>(user)->watching;
                watching.died(watching.user, slot, killer);
            };
        }
        platform::ContextBinding binding(context);
        begin_run(aaa, &observer);
    }
    BareRun(const BareRun&) = delete;
    BareRun& operator=(const BareRun&) = delete;

    void run_to(std::int64_t frame) {
        platform::ContextBinding binding(context);
        while (frames < frame) {
            run_frame(aaa, &observer, faithful_rules, rows);
        }
    }
};
