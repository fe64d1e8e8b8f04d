#include "explorer/session.h"

#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::uint64_t screen_hash(const platform::Screen& screen) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < screen.pixels.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, screen.pixels.data() + i, sizeof word);
        hash = (hash ^ word) * 1099511628211ull;
    }
    return hash;
}

using Table = std::vector<organism>;

// The run as the lab makes it: the picture after every frame, and the table at the start of
// every frame (the seeded table for a contest's first frame).
struct Reference {
    std::vector<std::uint64_t> picture_after; // [frame - 1]
    std::vector<Table> table_at_start;        // [frame - 1]
    platform::HeadlessBackend backend;
    std::int64_t frames;

    Reference(std::uint16_t seed, std::int64_t frames_wanted)
        : backend(seed), frames(frames_wanted) {
        platform::Context context;
        context.backend = &backend;
        simulation_observer hooks{};
        hooks.user = this;
        hooks.contest_seeded = [](void* user, const organism* aaa) {
            auto& r = *static_cast<Reference*>(user);
            r.table_at_start.resize(r.picture_after.size() + 1);
            r.table_at_start.back().assign(aaa, aaa + slot_count);
        };
        hooks.frame_done = [](void* user, const organism* aaa) {
            auto& r = *static_cast<Reference*>(user);
            r.picture_after.push_back(screen_hash(platform::current_context().screen));
            r.table_at_start.emplace_back(aaa, aaa + slot_count);
            if (static_cast<std::int64_t>(r.picture_after.size()) == r.frames) {
                r.backend.press_key();
            }
        };
        platform::ContextBinding binding(context);
        run_simulation(&hooks);
    }
};

// Children born in this frame: both parents were living organisms of the contest at the start
// of the frame (by the reference table), and the founder is one of the contest's founders.
// Returns how many were checked.
std::int64_t check_children(const explorer::Model& model, const Reference& reference,
                            std::int64_t frame) {
    std::int64_t checked = 0;
    const Table& start = reference.table_at_start[frame - 1];
    for (const lineage::Life& child : model.lineage().contest_lives()) {
        if (child.born_frame != frame || child.generation == 0) {
            continue;
        }
        EXPECT_GE(child.founder, 0);
        EXPECT_LT(child.founder, founder_count);
        for (std::int64_t id : {child.parent_a, child.parent_b}) {
            const lineage::Life* parent = model.find(id);
            if (parent == nullptr) {
                ADD_FAILURE() << "frame " << frame << ": parent " << id << " unknown";
                return checked;
            }
            EXPECT_EQ(parent->contest, child.contest);
            EXPECT_TRUE(parent->born_frame < frame || parent->generation == 0);
            EXPECT_TRUE(parent->living() || parent->died_frame == frame);
            const organism& at_start = start[parent->slot];
            EXPECT_EQ(at_start.exist, 1) << "frame " << frame;
            EXPECT_EQ(at_start.color, parent->at_birth.color);
            EXPECT_EQ(at_start.size, parent->at_birth.size);
        }
        EXPECT_EQ(child.founder, model.find(child.parent_a)->founder);
        ++checked;
    }
    return checked;
}

// A user at the controls with a virtual clock: random commands at random moments; at every
// hold the picture is compared with the reference, and new children's parents with its table.
class RandomUser final : public explorer::View {
  public:
    RandomUser(explorer::Model& model, explorer::Pacing& pacing, const Reference& reference,
               std::uint32_t seed)
        : model_(model), pacing_(pacing), reference_(reference), random_(seed) {}

    void present(const platform::Screen&) override { ++presents; }

    bool handle_input(double timeout_ms) override {
        check();
        if (timeout_ms > 0) {
            clock_ms_ += std::uniform_real_distribution<double>(0, timeout_ms)(random_);
        }
        if (timeout_ms < 0) {
            // Held for a command: give one that lets the run go on.
            clock_ms_ += 100;
            const int choice = pick(3);
            if (choice == 0) {
                pacing_.step();
            } else if (choice == 1) {
                pacing_.toggle_pause();
            } else {
                pacing_.next_contest();
            }
            return true;
        }
        if (pick(4) == 0) {
            command();
        }
        return false;
    }

    // A millisecond a reading: flat out, a frame seems to take that long, so that input is read
    // every few frames.
    double now_ms() override { return clock_ms_ += 1; }

    std::int64_t pictures_checked = 0;
    std::int64_t children_checked = 0;
    std::int64_t survivor_screens = 0;
    std::int64_t presents = 0;

  private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void command() {
        switch (pick(8)) {
        case 0: pacing_.toggle_pause(); break;
        case 1: pacing_.step(); break;
        case 2: pacing_.faster(); break;
        case 3: pacing_.slower(); break;
        case 4: pacing_.set_speed(pick(explorer::Pacing::speed_count)); break;
        case 5:
            if (pick(8) == 0) {
                pacing_.next_contest();
            }
            break;
        case 6: pacing_.skip(); break;
        default: model_.inspect_at(pick(640), pick(480)); break;
        }
    }

    void check() {
        if (!pacing_.holding()) {
            return;
        }
        if (pacing_.hold_kind() == explorer::HoldKind::survivor) {
            survivor_screens += checked_survivor_frame_ != model_.frame() ? 1 : 0;
            checked_survivor_frame_ = model_.frame();
            // The survivor's line runs back through parent_a to a founder of its contest.
            const auto line = model_.survivor_line();
            if (!line.empty()) {
                EXPECT_EQ(model_.table()[line.front().slot].exist, 1);
                EXPECT_EQ(line.back().generation, 0);
                EXPECT_LT(line.back().slot, founder_count);
                for (std::size_t i = 1; i < line.size(); ++i) {
                    EXPECT_EQ(line[i - 1].parent_a, line[i].id);
                    EXPECT_LT(line[i].generation, line[i - 1].generation);
                }
            }
            return;
        }
        const std::int64_t frame = model_.frame();
        if (frame == checked_frame_) {
            return;
        }
        checked_frame_ = frame;
        // Flat out, input is read only at presents: the quit may come a few frames late.
        if (frame >= reference_.frames) {
            pacing_.quit();
        }
        if (frame > reference_.frames) {
            return;
        }
        ASSERT_EQ(screen_hash(platform::current_context().screen),
                  reference_.picture_after[frame - 1])
            << "frame " << frame;
        ++pictures_checked;
        children_checked += check_children(model_, reference_, frame);
    }

    explorer::Model& model_;
    explorer::Pacing& pacing_;
    const Reference& reference_;
    std::mt19937 random_;
    double clock_ms_ = 0;
    std::int64_t checked_frame_ = 0;
    std::int64_t checked_survivor_frame_ = -1;
};

TEST(Session, RandomControlsNeverChangeThePicture) {
    const struct {
        std::uint16_t seed;
        std::int64_t frames;
    } runs[] = {{3, 1200}, {42, 900}, {1000, 1500}, {65535, 700}};
    std::int64_t survivor_screens = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.seed);
        const Reference reference(r.seed, r.frames);
        explorer::Model model;
        explorer::Pacing pacing;
        RandomUser user(model, pacing, reference, r.seed);
        platform::Context context;
        EXPECT_EQ(explorer::run_once(model, pacing, user, r.seed, context), explorer::RunEnd::quit);
        // The quit is seen at the end of frame `frames` or a few frames later, flat out.
        EXPECT_GE(model.frame(), r.frames);
        EXPECT_GE(user.pictures_checked, 10);
        EXPECT_GT(user.presents, 0);
        survivor_screens += user.survivor_screens;
    }
    EXPECT_GT(survivor_screens, 0) << "choose runs that end a contest";
}

// Held paused at every frame and stepped: every frame is checked.
class Stepper final : public explorer::View {
  public:
    explorer::Pacing* pacing = nullptr;
    explorer::Model* model = nullptr;
    const Reference* reference = nullptr;
    std::int64_t checked = 0;
    std::int64_t children = 0;
    double clock = 0;

    void present(const platform::Screen& screen) override {
        if (pacing->holding() && pacing->hold_kind() == explorer::HoldKind::frame &&
            model->frame() > checked) {
            EXPECT_EQ(model->frame(), checked + 1);
            EXPECT_EQ(screen_hash(screen), reference->picture_after[model->frame() - 1]);
            children += check_children(*model, *reference, model->frame());
            checked = model->frame();
        }
    }
    bool handle_input(double timeout_ms) override {
        if (timeout_ms < 0) {
            if (model->frame() == reference->frames) {
                pacing->quit();
            } else {
                pacing->step();
            }
        }
        clock += timeout_ms > 0 ? timeout_ms : 0;
        return false;
    }
    double now_ms() override { return clock; }
};

TEST(Session, EachStepAdvancesExactlyOneFrameAndLineageFollowsTheTable) {
    // Seed 9: the first contest ends at frame 1232.
    const Reference reference(9, 1500);
    explorer::Model model;
    explorer::Pacing pacing(explorer::Pacing::normal_speed, true);
    Stepper stepper;
    stepper.pacing = &pacing;
    stepper.model = &model;
    stepper.reference = &reference;
    platform::Context context;
    explorer::run_once(model, pacing, stepper, 9, context);
    EXPECT_EQ(stepper.checked, 1500);
    EXPECT_GT(stepper.children, 0);
    EXPECT_GE(model.contest(), 2);
}

// Flat out on a machine where a frame takes 2 microseconds (the clock follows the frames): the
// clock is read every hundred frames or so, not every frame, and the picture is still shown 30
// times a second, each at most a quarter of a millisecond late; the quit is seen as soon.
class FastMachine final : public explorer::View {
  public:
    explorer::Model* model = nullptr;
    explorer::Pacing* pacing = nullptr;
    std::vector<double> shown_ms;
    std::int64_t clock_reads = 0;
    std::int64_t quit_at = 0;

    void present(const platform::Screen&) override { shown_ms.push_back(clock()); }
    bool handle_input(double) override {
        if (model->frame() >= 300000 && quit_at == 0) {
            quit_at = model->frame();
            pacing->quit();
        }
        return false;
    }
    double now_ms() override {
        ++clock_reads;
        return clock();
    }

  private:
    double clock() const { return static_cast<double>(model->frame()) * 0.002; }
};

TEST(Session, FlatOutTheClockIsReadSeldomAndThePictureStillShownOnTime) {
    explorer::Model model;
    explorer::Pacing pacing(explorer::Pacing::fastest);
    FastMachine machine;
    machine.model = &model;
    machine.pacing = &pacing;
    platform::Context context;
    EXPECT_EQ(explorer::run_once(model, pacing, machine, 20157, context), explorer::RunEnd::quit);
    // Frame 300,000 is 600 ms in: 18 pictures at least, each 1/30 s after the one before.
    ASSERT_GE(machine.shown_ms.size(), 18u);
    for (std::size_t i = 1; i < machine.shown_ms.size(); ++i) {
        const double gap = machine.shown_ms[i] - machine.shown_ms[i - 1];
        EXPECT_GE(gap, explorer::Pacing::fastest_present_interval_ms) << i;
        EXPECT_LE(gap, explorer::Pacing::fastest_present_interval_ms + 0.25 + 0.002) << i;
    }
    EXPECT_LT(machine.clock_reads, model.frame() / 50) << "read at most every 50th frame";
    EXPECT_GT(machine.clock_reads, model.frame() / 1024) << "but at least every 1,024th";
    // Input is read every 1/60 s: the quit, asked at frame 300,000, ends the run within 17 ms.
    EXPECT_LE(model.frame() - machine.quit_at, 1);
}

} // namespace
