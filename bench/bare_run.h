#pragma once

#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/encounter.h"
#include "sim/simulation.h"

#include <cstdint>

// A run of `seed` with the picture drawn and nothing but a count of frames watching, rows kept
// from frame to frame, as the lab's whole runs keep them: the frames bare, against which the
// explorer's benchmarks time its own.
struct BareRun {
    platform::HeadlessBackend backend;
    platform::Context context;
    organism aaa[max_slot_count] = {};
    kept_rows rows;
    std::int64_t frames = 0;
    simulation_observer observer{};

    explicit BareRun(std::uint16_t seed) : backend(seed) {
        context.backend = &backend;
        observer.user = this;
        observer.frame_done = [](void* user, const organism*) {
            ++static_cast<BareRun*>(user)->frames;
        };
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
