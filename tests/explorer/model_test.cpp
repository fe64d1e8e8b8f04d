#include "explorer/model.h"
#include "explorer/panel.h"

#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

organism living(std::int16_t x, std::int16_t y, std::int16_t size) {
    organism o{};
    o.x = x;
    o.y = y;
    o.size = size;
    o.exist = 1;
    o.color = 3;
    return o;
}

// A table with three organisms, two overlapping, and a dead one on top of them.
struct HitFixture {
    organism aaa[slot_count] = {};
    explorer::Model model;

    HitFixture() {
        aaa[0] = living(100, 100, 10);
        aaa[1] = living(112, 100, 10); // overlaps slot 0 between x = 102 and 110
        aaa[2] = living(300, 200, 0);  // a single pixel
        aaa[3] = living(106, 100, 10);
        aaa[3].exist = 0; // dead: never hit
        aaa[5] = living(400, 300, 4);
        const simulation_observer* hooks = model.observer();
        hooks->contest_seeded(hooks->user, aaa);
    }
};

TEST(ModelInspector, HitsTheLivingCircleWithTheNearestCentre) {
    HitFixture f;
    const struct {
        int x, y;
        std::optional<std::int16_t> slot;
    } cases[] = {
        {100, 100, 0},            // centre
        {90, 100, 0},             // on the rim
        {89, 100, std::nullopt},  // just outside
        {106, 109, std::nullopt}, // between the two circles, in neither
        {105, 100, 0},            // in both, nearer 0
        {107, 100, 1},            // in both, nearer 1
        {106, 100, 0},            // in both, equally near: the lower slot
        {300, 200, 2},            // radius 0 is its centre pixel
        {301, 200, std::nullopt},
        {404, 300, 5},
        {-1, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.model.slot_at(c.x, c.y), c.slot) << c.x << "," << c.y;
    }
}

TEST(ModelInspector, AClickInspectsAndAMissClears) {
    HitFixture f;
    ASSERT_TRUE(f.model.inspect_at(112, 95));
    ASSERT_NE(f.model.inspected(), nullptr);
    EXPECT_EQ(f.model.inspected()->slot, 1);
    EXPECT_EQ(f.model.record(*f.model.inspected()), &f.aaa[1]);
    EXPECT_FALSE(f.model.inspect_at(200, 400));
    EXPECT_EQ(f.model.inspected(), nullptr);
}

// A contest run flat out for hours must not hold a sample of every frame.
TEST(ModelSeries, ALongContestIsThinnedEvenlyAndEndsAtTheLatestFrame) {
    HitFixture f;
    const simulation_observer* hooks = f.model.observer();
    for (const std::int64_t frames : {std::int64_t{5}, std::int64_t{100'003}}) {
        hooks->contest_seeded(hooks->user, f.aaa);
        const std::int64_t first = f.model.frame() + 1;
        for (std::int64_t i = 0; i < frames; ++i) {
            hooks->frame_done(hooks->user, f.aaa);
        }
        const auto series = f.model.series();
        ASSERT_LE(series.size(), explorer::Model::max_series_samples + 1);
        EXPECT_EQ(series.front().frame, first);
        EXPECT_EQ(series.back().frame, f.model.frame());
        EXPECT_EQ(series.back().living, 4);
        const std::int64_t stride = series.size() > 1 ? series[1].frame - series[0].frame : 1;
        for (std::size_t i = 1; i + 1 < series.size(); ++i) {
            ASSERT_EQ(series[i].frame - series[i - 1].frame, stride) << i;
        }
        if (frames == 5) {
            EXPECT_EQ(series.size(), 5u);
        } else {
            EXPECT_GT(series.size(), explorer::Model::max_series_samples / 2);
        }
    }
}

TEST(ModelInspector, KeepsTheKilledAndForgetsAtTheNextContest) {
    HitFixture f;
    const simulation_observer* hooks = f.model.observer();
    ASSERT_TRUE(f.model.inspect_at(100, 100));
    const std::int64_t killer_id = f.model.lineage().living_in(1)->id;
    hooks->died(hooks->user, 0, 1);
    f.aaa[0].exist = 0;
    hooks->frame_done(hooks->user, f.aaa);
    const lineage::Life* inspected = f.model.inspected();
    ASSERT_NE(inspected, nullptr);
    EXPECT_FALSE(inspected->living());
    EXPECT_EQ(inspected->killer, killer_id);
    EXPECT_EQ(f.model.record(*inspected), nullptr);
    hooks->contest_seeded(hooks->user, f.aaa);
    EXPECT_EQ(f.model.inspected(), nullptr);
}

// A line far longer than the model keeps: two founders, and a chain of children each of the
// last child and founder 1, the child before killed as each is born.
TEST(ModelLineage, ASurvivorsLineLongerThanKeptEndsAtItsFounderWithTheRightCount) {
    HitFixture f;
    for (organism& o : f.aaa) {
        o.exist = 0;
    }
    f.aaa[0] = living(100, 100, 10);
    f.aaa[1] = living(200, 100, 10);
    const simulation_observer* hooks = f.model.observer();
    hooks->contest_seeded(hooks->user, f.aaa);
    const std::int64_t founder_id = f.model.lineage().living_in(0)->id;
    const std::int32_t chain = 3 * static_cast<std::int32_t>(explorer::Model::max_line_kept);
    std::int16_t last = 0;
    for (std::int32_t i = 0; i < chain; ++i) {
        const std::int16_t next = last == 0 ? 2 : static_cast<std::int16_t>(5 - last);
        f.aaa[next] = living(300, 100, 10);
        hooks->born(hooks->user, next, last, 1, f.aaa[next]);
        hooks->died(hooks->user, last, next);
        f.aaa[last].exist = 0;
        hooks->frame_done(hooks->user, f.aaa);
        last = next;
    }
    hooks->died(hooks->user, 1, last);
    f.aaa[1].exist = 0;
    hooks->frame_done(hooks->user, f.aaa);
    f.model.survivor_screen_begins();

    const auto line = f.model.survivor_line();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front().slot, last);
    EXPECT_EQ(line.front().ancestors, chain);
    EXPECT_EQ(line.back().id, founder_id)
        << "the founder, though dead and far beyond the kept part";
    EXPECT_EQ(line.back().generation, 0);
    EXPECT_LE(line.size(), 2 * explorer::Model::max_line_kept + 66) << "bounded";
    const std::vector<std::string> lines = explorer::inspector_lines(f.model, true);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "  #" + std::to_string(founder_id) + " SLOT 0 GEN 0 FOUNDER");
    // The survivor and its ancestors shown, the count skipped and the founder: the whole line.
    std::int64_t organisms = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind("  ... ", 0) == 0) {
            organisms += std::stoll(lines[i].substr(6));
            EXPECT_EQ(lines[i].substr(lines[i].find(' ', 6)), " MORE ANCESTORS");
        } else {
            ++organisms;
        }
    }
    EXPECT_EQ(organisms, chain + 1);
    EXPECT_LE(lines.size(), 16u) << "fits the inspector";
}

// Runs the simulation headless until the backend's key is pressed, with the model watching and
// `watcher` told of each finished frame after the model has seen it.
void run_watched(explorer::Model& model, platform::HeadlessBackend& backend,
                 const simulation_observer& watcher) {
    simulation_observer chain[2] = {*model.observer(), watcher};
    simulation_observer both{};
    both.user = chain;
    both.contest_seeded = [](void* user, const organism* aaa) {
        auto* c = static_cast<simulation_observer*>(user);
        c[0].contest_seeded(c[0].user, aaa);
    };
    both.born = [](void* user, std::int16_t k, std::int16_t i, std::int16_t j,
                   const organism& child) {
        auto* c = static_cast<simulation_observer*>(user);
        c[0].born(c[0].user, k, i, j, child);
    };
    both.died = [](void* user, std::int16_t slot, std::int16_t killer) {
        auto* c = static_cast<simulation_observer*>(user);
        c[0].died(c[0].user, slot, killer);
    };
    both.frame_done = [](void* user, const organism* aaa) {
        auto* c = static_cast<simulation_observer*>(user);
        c[0].frame_done(c[0].user, aaa);
        c[1].frame_done(c[1].user, aaa);
    };
    platform::Context context;
    context.backend = &backend;
    context.draw_pixels = false;
    platform::ContextBinding binding(context);
    run_simulation(&both);
}

// A headless run of `frames` frames with the model attached, keeping a copy of the table after
// every frame.
struct WatchedRun {
    explorer::Model model;
    std::vector<std::vector<organism>> tables;
    std::vector<explorer::Sample> samples; // the series' last sample, after every frame
    std::vector<std::int64_t> contest_frames;
    platform::HeadlessBackend backend;
    std::int64_t frames;
    simulation_observer recorder{};

    WatchedRun(std::uint16_t seed, std::int64_t frames_wanted)
        : backend(seed), frames(frames_wanted) {
        model.reset();
        recorder.user = this;
        recorder.frame_done = [](void* user, const organism* aaa) {
            auto& run = *static_cast<WatchedRun*>(user);
            run.tables.emplace_back(aaa, aaa + slot_count);
            run.samples.push_back(run.model.series().back());
            run.contest_frames.push_back(run.model.contest_frame());
            if (static_cast<std::int64_t>(run.tables.size()) == run.frames) {
                run.backend.press_key();
            }
        };
        run_watched(model, backend, recorder);
    }
};

TEST(ModelSeries, CountsTheTableEveryFrameAndRestartsWithEachContest) {
    const WatchedRun run(7, 1500);
    ASSERT_EQ(run.tables.size(), 1500u);
    std::int64_t contests_seen = 1;
    for (std::size_t f = 0; f < run.tables.size(); ++f) {
        const explorer::Sample& sample = run.samples[f];
        EXPECT_EQ(sample.frame, static_cast<std::int64_t>(f + 1));
        std::int16_t living = 0;
        std::int16_t carriers[4] = {};
        for (const organism& o : run.tables[f]) {
            living += o.exist == 1;
            for (int h = 0; h < 4; ++h) {
                carriers[h] += o.exist == 1 && o.trait[h] == 1;
            }
        }
        EXPECT_EQ(sample.living, living) << "frame " << f + 1;
        for (int h = 0; h < 4; ++h) {
            EXPECT_EQ(sample.carriers[h], carriers[h]) << "frame " << f + 1 << " trait " << h;
        }
        // Four founders, plus births, less deaths.
        EXPECT_EQ(sample.living, 4 + sample.births - sample.deaths) << "frame " << f + 1;
        if (run.contest_frames[f] == 1 && f > 0) {
            ++contests_seen;
        } else if (f > 0) {
            EXPECT_EQ(run.contest_frames[f], run.contest_frames[f - 1] + 1);
        }
    }
    EXPECT_EQ(run.model.contest(), contests_seen);
    EXPECT_GT(contests_seen, 1) << "choose a seed whose run ends a contest";
    EXPECT_EQ(static_cast<std::int64_t>(run.model.series().size()), run.model.contest_frame());
}

// Seed 42's first contest runs for millions of frames with many births: the dead kept stay few,
// and every living organism's line still reaches a founder.
TEST(ModelLineage, ALongContestKeepsFewDeadAndEveryLineReachesAFounder) {
    explorer::Model model;
    platform::HeadlessBackend backend(42);
    struct Stop {
        explorer::Model* model;
        platform::HeadlessBackend* backend;
        std::size_t most_dead_kept = 0;
    } stop{&model, &backend};
    simulation_observer watcher{};
    watcher.user = &stop;
    watcher.frame_done = [](void* user, const organism*) {
        auto& s = *static_cast<Stop*>(user);
        s.most_dead_kept = std::max(s.most_dead_kept, s.model->dead_kept());
        if (s.model->frame() == 200'000) {
            s.backend->press_key();
        }
    };
    run_watched(model, backend, watcher);
    ASSERT_EQ(model.contest(), 1) << "choose a seed whose first contest is long";
    // The lines to the founder share their old part, which grows by a generation at a time:
    // about one dead organism kept for each generation, not for each death (some 2,600 kept of
    // 40,000 dead here).
    std::int32_t oldest_line = 0;
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        if (const lineage::Life* life = model.lineage().living_in(slot); life != nullptr) {
            oldest_line = std::max(oldest_line, life->generation);
        }
    }
    EXPECT_GT(model.lineage().deaths(), 10'000);
    EXPECT_LT(stop.most_dead_kept, 2 * static_cast<std::size_t>(oldest_line) + 200)
        << model.lineage().deaths() << " dead";
    int lines = 0;
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        const lineage::Life* life = model.lineage().living_in(slot);
        if (life == nullptr) {
            continue;
        }
        const std::vector<lineage::Life> line = model.line_to_founder(life->id);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back().generation, 0) << "slot " << slot;
        EXPECT_LT(line.back().slot, founder_count);
        EXPECT_EQ(line.back().slot, life->founder);
        EXPECT_LE(static_cast<std::int32_t>(line.size()) - 1, life->generation);
        ++lines;
    }
    EXPECT_GT(lines, 1);
}

} // namespace
