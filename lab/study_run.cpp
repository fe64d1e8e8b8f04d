#include "lab/study_run.h"

#include "lab/control.h"
#include "lab/csv_tables.h"
#include "lab/fertility.h"

#include "lineage/lineage.h"
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace lab {

namespace {

// Frames between two reports of progress and two looks at the stop request.
constexpr std::int64_t report_interval = 1024;

// Lives begun before the last frame are followed to their end for at most this many more frames;
// litters with a member still alive then are left out of the littermates' figures (and counted).
constexpr std::int64_t follow_up_limit = 1000000;

struct SlotState {
    bool living = false;
    OrganismTraits organism;
};

struct FrameCensus {
    LivingTotals living;
    std::int64_t size_sum = 0;
};

// The living of a freshly seeded table; births and deaths keep it up to date from then on.
FrameCensus take_census(const organism* aaa, std::int16_t slots) {
    FrameCensus census;
    for (std::int16_t slot = 0; slot < slots; ++slot) {
        if (aaa[slot].exist != 1) {
            continue;
        }
        ++census.living.population;
        census.size_sum += aaa[slot].size;
        for (int h = 0; h < trait_count; ++h) {
            census.living.carriers[h] += aaa[slot].trait[h] == 1 ? 1 : 0;
        }
    }
    return census;
}

// The census's change when an organism joins (+1) or leaves (-1) the living.
void count_in_census(FrameCensus& census, const OrganismTraits& organism, std::int64_t sign) {
    census.living.population += sign;
    census.size_sum += sign * organism.size;
    for (int h = 0; h < trait_count; ++h) {
        census.living.carriers[h] += organism.trait[h] ? sign : 0;
    }
}

struct SeedTracker {
    const SeedRequest* request = nullptr;
    StudySignals* signals = nullptr;
    platform::HeadlessBackend* backend = nullptr;
    SeedResult* result = nullptr;
    const lineage::Tracker* lineage = nullptr;
    SelectionCounter* selection = nullptr;
    ControlCounter* control = nullptr;
    std::int64_t frame = 0;
    std::int64_t followed_frames = 0;
    bool following = false; // past the last frame, only the control's lives are followed
    std::int64_t frames_unreported = 0;
    std::int64_t frame_births = 0;
    std::int64_t frame_deaths = 0;
    FrameCensus census; // the living now
    SlotState slots[max_slot_count];
};

OrganismTraits traits_of(const organism& o, bool founder, const lineage::Life* life) {
    OrganismTraits traits;
    if (life != nullptr) {
        traits.id = life->id;
        traits.generation = life->generation;
        traits.founder_slot = life->founder;
    }
    traits.size = o.size;
    traits.color = o.color;
    for (int h = 0; h < trait_count; ++h) {
        traits.trait[h] = o.trait[h] == 1;
    }
    traits.founder = founder;
    return traits;
}

// The survivor screen comes at the census that finds fewer than two alive, and no event lies
// between it and the next seeding: the slots as the events left them hold the survivor.
void close_contest(SeedTracker& tracker) {
    ContestRecord& contest = tracker.result->contests.back();
    contest.finished = true;
    for (const SlotState& slot : tracker.slots) {
        if (slot.living) {
            contest.has_survivor = true;
            contest.survivor = slot.organism;
        }
    }
}

void on_contest_seeded(void* user, const organism* aaa) {
    auto& tracker = *static_cast<SeedTracker*>(user);
    tracker.control->contest_seeded(aaa);
    if (tracker.following) {
        return;
    }
    if (!tracker.result->contests.empty()) {
        close_contest(tracker);
    }
    ContestRecord contest;
    contest.contest = static_cast<std::int64_t>(tracker.result->contests.size()) + 1;
    contest.first_frame = tracker.frame + 1;
    for (std::int16_t slot = 0; slot < tracker.lineage->slots(); ++slot) {
        tracker.slots[slot].living = aaa[slot].exist == 1;
        tracker.slots[slot].organism = traits_of(aaa[slot], true, tracker.lineage->occupant(slot));
    }
    tracker.census = take_census(aaa, tracker.lineage->slots());
    contest.peak_population = tracker.census.living.population;
    tracker.result->contests.push_back(contest);
    tracker.selection->contest_seeded(aaa);
}

void on_born(void* user, std::int16_t k, std::int16_t i, std::int16_t j, const organism& child) {
    auto& tracker = *static_cast<SeedTracker*>(user);
    tracker.control->born(k, i, j, child);
    if (tracker.following) {
        return;
    }
    ContestRecord& contest = tracker.result->contests.back();
    tracker.slots[k].living = true;
    tracker.slots[k].organism = traits_of(child, false, tracker.lineage->occupant(k));
    count_in_census(tracker.census, tracker.slots[k].organism, 1);
    ++tracker.frame_births;
    ++contest.births;
    for (int h = 0; h < trait_count; ++h) {
        contest.births_with_trait[h] += child.trait[h] == 1 ? 1 : 0;
    }
    contest.peak_population = std::max(contest.peak_population, tracker.census.living.population);
    tracker.selection->born(k);
}

// A dead organism goes on through its own encounter pass and can be killed once more; only the
// first death empties its slot.
void on_died(void* user, std::int16_t slot, std::int16_t) {
    auto& tracker = *static_cast<SeedTracker*>(user);
    tracker.control->died(slot);
    if (tracker.following) {
        return;
    }
    tracker.selection->died(slot);
    if (!tracker.slots[slot].living) {
        return;
    }
    tracker.slots[slot].living = false;
    count_in_census(tracker.census, tracker.slots[slot].organism, -1);
    ++tracker.frame_deaths;
    ++tracker.result->contests.back().deaths;
}

void record_frame(SeedTracker& tracker) {
    const FrameCensus& census = tracker.census;
    const SeedRequest& request = *tracker.request;
    if (request.frame_rows != nullptr) {
        FrameRow row;
        row.seed = request.seed;
        row.frame = tracker.frame;
        row.contest = tracker.result->contests.back().contest;
        row.births = tracker.frame_births;
        row.deaths = tracker.frame_deaths;
        row.size_sum = census.size_sum;
        row.living = census.living;
        write_frame_row(request.frame_rows, row);
    }
    if (request.bin_frames > 0) {
        std::vector<LivingTotals>& bins =
            request.living_sum != nullptr ? *request.living_sum : tracker.result->living_bins;
        bins[static_cast<std::size_t>((tracker.frame - 1) / request.bin_frames)].add(census.living);
    }
}

// Past the last frame the run goes on only until the lives the control follows have ended.
void on_followed_frame_done(SeedTracker& tracker, const organism* aaa) {
    tracker.control->frame_done(aaa);
    ++tracker.followed_frames;
    if (tracker.followed_frames % report_interval == 0 &&
        tracker.signals->stop.load(std::memory_order_relaxed)) {
        tracker.backend->press_key();
    }
    if (tracker.followed_frames == follow_up_limit) {
        tracker.control->stop_following();
    }
    if (!tracker.control->following()) {
        tracker.backend->press_key();
    }
}

void on_frame_done(void* user, const organism* aaa) {
    auto& tracker = *static_cast<SeedTracker*>(user);
    if (tracker.following) {
        on_followed_frame_done(tracker, aaa);
        return;
    }
    // Both counters read who is fertile for the next frame: it is found once for both.
    const std::uint64_t fertile = fertile_after_countdown(aaa, tracker.lineage->slots());
    tracker.control->frame_done(fertile);
    ++tracker.frame;
    ++tracker.result->contests.back().frames;
    record_frame(tracker);
    tracker.selection->frame_done(fertile);
    tracker.frame_births = 0;
    tracker.frame_deaths = 0;
    if (++tracker.frames_unreported == report_interval) {
        tracker.signals->frames_done.fetch_add(report_interval, std::memory_order_relaxed);
        tracker.frames_unreported = 0;
        // A waiting key ends the run at this frame's key test, as it would any run.
        if (tracker.signals->stop.load(std::memory_order_relaxed)) {
            tracker.backend->press_key();
        }
    }
    if (tracker.frame == tracker.request->frames) {
        tracker.selection->run_ended();
        tracker.control->end_of_run(aaa);
        tracker.following = tracker.control->following();
        if (!tracker.following) {
            tracker.backend->press_key();
        }
    }
}

} // namespace

SeedResult study_seed(const SeedRequest& request, StudySignals& signals) {
    SeedResult result;
    result.seed = request.seed;
    if (request.bin_frames > 0 && request.living_sum == nullptr) {
        result.living_bins.resize(static_cast<std::size_t>(
            (request.frames + request.bin_frames - 1) / request.bin_frames));
    }
    platform::HeadlessBackend backend(request.seed);
    std::unique_ptr<platform::Context> own_context;
    if (request.context == nullptr) {
        own_context = std::make_unique<platform::Context>();
    }
    platform::Context& context = request.context != nullptr ? *request.context : *own_context;
    // What a run may have left in a kept context; its screen is cleared by the run's start.
    context.current_color = 15;
    context.graphics_ready = false;
    context.screen_changed = false;
    context.generator_state = 1;
    context.observer = nullptr;
    context.backend = &backend;
    context.draw_pixels = false;
    SeedTracker tracker;
    tracker.request = &request;
    tracker.signals = &signals;
    tracker.backend = &backend;
    tracker.result = &result;
    // Without history the lineage keeps only the table's occupants: memory stays flat.
    lineage::Tracker lineage(false, request.variant.slots);
    SelectionCounter selection(lineage);
    ControlCounter control(request.seed, request.variant);
    tracker.lineage = &lineage;
    tracker.selection = &selection;
    tracker.control = &control;
    simulation_observer observer;
    observer.user = &tracker;
    observer.contest_seeded = on_contest_seeded;
    observer.frame_done = on_frame_done;
    observer.born = on_born;
    observer.died = on_died;
    const simulation_observer chained = lineage.observer(&observer);
    {
        platform::ContextBinding binding(context);
        run_simulation(&chained, request.variant);
    }
    result.selection = selection.totals();
    result.control = control.run();
    signals.frames_done.fetch_add(tracker.frames_unreported, std::memory_order_relaxed);
    result.completed = tracker.frame == request.frames;
    return result;
}

} // namespace lab
