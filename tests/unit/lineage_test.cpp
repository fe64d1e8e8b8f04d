/*
 * Runs the whole simulation on a headless backend and checks the lineage tracker against the
 * organism table through chained observer hooks. The tracker's observer wraps the checker's, and
 * the checker compares each seeding, birth, death and finished frame with what the tracker
 * reports. Snapshots taken at the end of one frame serve as the starting state for judging the
 * next. Two runs with the same seed, one keeping history and one not, must then give matching
 * records.
 */
#include "lineage/lineage.h"

#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

// Checks a tracker against the table it follows, frame by frame, and ends the run after
// `frames` frames. The tracker is up to date whenever these hooks run.
struct Checker {
    // Borrowed from the locals of run_checked, so both pointers are valid only during the run; a
    // returned Checker is good for its counts and snapshots alone.
    lineage::Tracker* tracker = nullptr;
    platform::HeadlessBackend* backend = nullptr;
    std::int64_t frames = 0;
    std::set<std::int64_t> living_at_frame_start;
    std::int64_t births = 0;
    // Holds copies of the lives, not pointers, so they can be compared after the tracker is gone.
    // Seeding a contest adds an entry too, not just each finished frame.
    std::vector<std::vector<lineage::Life>> living_per_frame;

    // Replaces the set of living ids and appends one snapshot in slot order. A failed ASSERT
    // returns early, leaving that snapshot out.
    void note_living(const organism* aaa) {
        living_at_frame_start.clear();
        std::vector<lineage::Life> living;
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            const lineage::Life* life = tracker->living_in(slot);
            ASSERT_EQ(life != nullptr, aaa[slot].exist == 1) << "slot " << slot;
            if (life == nullptr) {
                continue;
            }
            EXPECT_EQ(life->slot, slot);
            EXPECT_EQ(life->at_birth.color, aaa[slot].color);
            EXPECT_EQ(life->at_birth.size, aaa[slot].size);
            for (int h = 0; h < 4; ++h) {
                EXPECT_EQ(life->at_birth.trait[h], aaa[slot].trait[h]);
            }
            living_at_frame_start.insert(life->id);
            living.push_back(*life);
        }
        living_per_frame.push_back(living);
    }
};

simulation_observer checking_hooks(Checker& checker) {
    simulation_observer hooks;
    hooks.user = &checker;
    // The lambdas capture nothing and reach the checker through the user pointer.
    hooks.contest_seeded = [](void* user, const organism* aaa) {
        auto& c = *static_cast<Checker*>(user);
        for (std::int16_t slot = 0; slot < founder_count; ++slot) {
            const lineage::Life* founder = c.tracker->living_in(slot);
            ASSERT_NE(founder, nullptr);
            EXPECT_EQ(founder->generation, 0);
            EXPECT_EQ(founder->founder, slot);
            EXPECT_EQ(founder->parent_a, lineage::no_id);
        }
        // Without this snapshot, births in the first frame of a contest would find no founders
        // among the living.
        c.note_living(aaa);
    };
    hooks.born = [](void* user, std::int16_t k, std::int16_t, std::int16_t, const organism&) {
        auto& c = *static_cast<Checker*>(user);
        ++c.births;
        const lineage::Life* child = c.tracker->living_in(k);
        ASSERT_NE(child, nullptr);
        // A parent may have been killed earlier in this frame and still breed; it was living
        // when the frame began.
        EXPECT_TRUE(c.living_at_frame_start.count(child->parent_a) == 1) << child->id;
        EXPECT_TRUE(c.living_at_frame_start.count(child->parent_b) == 1) << child->id;
        EXPECT_NE(child->parent_a, child->parent_b);
        const lineage::Life* a = c.tracker->find(child->parent_a);
        const lineage::Life* b = c.tracker->find(child->parent_b);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Parents of generations 2 and 4 give a child of generation 5; the founder, by contrast,
        // comes from parent_a alone.
        EXPECT_EQ(child->generation, 1 + std::max(a->generation, b->generation));
        EXPECT_EQ(child->founder, a->founder);
        EXPECT_GE(child->founder, 0);
        EXPECT_LT(child->founder, founder_count);
        EXPECT_EQ(child->contest, c.tracker->contest());
    };
    hooks.died = [](void* user, std::int16_t slot, std::int16_t) {
        auto& c = *static_cast<Checker*>(user);
        // The life has already ended when this hook runs, so it is looked up with occupant and not
        // living_in.
        const lineage::Life* dead = c.tracker->occupant(slot);
        ASSERT_NE(dead, nullptr);
        EXPECT_FALSE(dead->living());
        // This also demands that nothing born during a frame dies in that same frame.
        EXPECT_TRUE(c.living_at_frame_start.count(dead->id) == 1);
        EXPECT_NE(dead->killer, lineage::no_id);
    };
    hooks.frame_done = [](void* user, const organism* aaa) {
        auto& c = *static_cast<Checker*>(user);
        c.note_living(aaa);
        // The frame now ending is taken as not yet counted: with 3000 frames, the key is pressed
        // when frames_done() is 2999.
        if (c.tracker->frames_done() + 1 >= c.frames) {
            c.backend->press_key();
        }
    };
    return hooks;
}

Checker run_checked(std::uint16_t seed, std::int64_t frames, bool keep_history) {
    platform::HeadlessBackend backend(seed);
    platform::Context context;
    context.backend = &backend;
    context.draw_pixels = false;
    platform::ContextBinding binding(context);
    lineage::Tracker tracker(keep_history);
    Checker checker;
    checker.tracker = &tracker;
    checker.backend = &backend;
    checker.frames = frames;
    const simulation_observer next = checking_hooks(checker);
    // The inner hooks are kept in a named local because the tracker is given their address, which
    // must stay valid until run_simulation returns.
    const simulation_observer hooks = tracker.observer(&next);
    run_simulation(&hooks);
    EXPECT_EQ(tracker.frames_done(), frames);
    return checker;
}

// Seeds 1 and 5 fill the table and run through several contests; 20157 keeps it full.
TEST(Lineage, AgreesWithTheTableWithAndWithoutHistory) {
    for (std::uint16_t seed : {1, 5, 20157}) {
        SCOPED_TRACE(seed);
        const Checker kept = run_checked(seed, 3000, true);
        const Checker pruned = run_checked(seed, 3000, false);
        // Guards against a run with hardly any births, where the parent checks would prove little.
        EXPECT_GT(kept.births, 10);
        // The sizes must match before the loops index both runs with the same counter.
        ASSERT_EQ(kept.living_per_frame.size(), pruned.living_per_frame.size());
        for (std::size_t frame = 0; frame < kept.living_per_frame.size(); ++frame) {
            const auto& a = kept.living_per_frame[frame];
            const auto& b = pruned.living_per_frame[frame];
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t n = 0; n < a.size(); ++n) {
                EXPECT_EQ(a[n].id, b[n].id);
                EXPECT_EQ(a[n].children, b[n].children);
                EXPECT_EQ(a[n].generation, b[n].generation);
            }
        }
    }
}

} // namespace
