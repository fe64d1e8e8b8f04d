// Runs that only need the simulation's state (pixels skipped, no call observer) leave every
// drawing call out. They must still make every draw of the generator, and a screen that never
// started must still stop the program at the first drawing call.
#include "tests/unit/recording.h"

#include "platform/backend.h"
#include "platform/context.h"
#include "platform/generator.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts the waits that were told the screen had changed; a drawing call is what tells it.
class ChangeCountingBackend final : public platform::Backend {
  public:
    explicit ChangeCountingBackend(bool screen) : screen_(screen) {}
    bool open_screen() override { return screen_; }
    void close_screen() override {}
    void wait(const platform::Screen&, bool screen_changed, std::uint32_t) override {
        ++waits;
        changed_waits += screen_changed ? 1 : 0;
    }
    bool key_waiting() override { return false; }
    std::int64_t seconds_now() override { return 0; }

    int waits = 0;
    int changed_waits = 0;

  private:
    bool screen_;
};

struct Outcome {
    organism aaa[slot_count] = {};
    std::uint32_t generator_state = 0;
    int waits = 0;
    int changed_waits = 0;
};

// Seed 5 passes five survivor screens in 3,000 frames, so the frames cover full and sparse
// tables and the change between contests.
Outcome run_frames(bool draw_pixels, std::uint32_t seed, int frames, bool watched = false,
                   const rules& variant = faithful_rules) {
    class Ignoring final : public platform::CallObserver {
        void on_call(const platform::Call&) override {}
    } ignoring;
    ChangeCountingBackend backend(true);
    platform::Context context;
    context.backend = &backend;
    context.draw_pixels = draw_pixels;
    context.observer = watched ? &ignoring : nullptr;
    platform::ContextBinding binding(context);
    Outcome outcome;
    platform::srand(seed);
    platform::initgraph(nullptr, nullptr, "");
    seed_contest(outcome.aaa, variant);
    for (int frame = 0; frame < frames; ++frame) {
        run_frame(outcome.aaa, nullptr, variant);
    }
    outcome.generator_state = context.generator_state;
    outcome.waits = backend.waits;
    outcome.changed_waits = backend.changed_waits;
    return outcome;
}

TEST(UnseenDrawing, FramesMakeNoDrawingCallAndTheSameDraws) {
    // Unseen, the moves and bounces are the frame loop's own: a variant's speed limit too.
    rules slow = faithful_rules;
    slow.speed_threshold = 9;
    slow.speed_limit = 13;
    const rules* const variants[] = {&faithful_rules, &slow};
    for (const rules* variant : variants) {
        SCOPED_TRACE(variant == &slow ? "a slower variant" : "the program's rules");
        const Outcome drawn = run_frames(true, 5, 3000, false, *variant);
        const Outcome unseen = run_frames(false, 5, 3000, false, *variant);
        EXPECT_EQ(unseen.generator_state, drawn.generator_state);
        EXPECT_EQ(std::memcmp(unseen.aaa, drawn.aaa, sizeof drawn.aaa), 0);
        EXPECT_EQ(unseen.waits, drawn.waits);
        EXPECT_EQ(drawn.changed_waits, drawn.waits) << "every drawn frame changes the screen";
        EXPECT_EQ(unseen.changed_waits, 1) << "only the start of the screen, no drawing call";
    }
    const Outcome drawn = run_frames(true, 5, 3000);
    // Watched, every call is made one after the other; unwatched, draws with nothing seen
    // between them are taken together. The same draws either way.
    const Outcome watched = run_frames(true, 5, 3000, true);
    EXPECT_EQ(drawn.generator_state, watched.generator_state);
    EXPECT_EQ(std::memcmp(drawn.aaa, watched.aaa, sizeof drawn.aaa), 0);
}

// An observer sees every call, so attaching one brings the calls back with pixels skipped.
TEST(UnseenDrawing, AnObserverSeesTheCallsOfADrawnRun) {
    std::vector<std::string> calls[2];
    for (const bool draw_pixels : {true, false}) {
        recording::Recording recording;
        recording.context().draw_pixels = draw_pixels;
        organism aaa[slot_count] = {};
        recording.seed(5);
        seed_contest(aaa);
        recording.take();
        for (int frame = 0; frame < 50; ++frame) {
            run_frame(aaa, nullptr);
        }
        calls[draw_pixels ? 0 : 1] = recording.take();
    }
    EXPECT_GT(calls[0].size(), 1000u);
    EXPECT_EQ(calls[1], calls[0]);
}

// With the pixels kept and nobody watching the calls, every figure is painted without them
// (one wholly on the screen from fixed lists and runs, one across an edge from clipped lists),
// and a clamp's place before a move is not drawn at all: it must change the same pixels and
// leave the same current colour as the calls an observer sees, for every mark, every listed
// size and figures at and beyond the edges.
TEST(UnwatchedPainting, FiguresLeaveThePixelsAndColourOfTheirCalls) {
    class Ignoring final : public platform::CallObserver {
        void on_call(const platform::Call&) override {}
    } ignoring;
    std::mt19937 pick(25);
    const auto in = [&pick](int low, int high) {
        return static_cast<std::int16_t>(std::uniform_int_distribution<int>(low, high)(pick));
    };
    struct Run {
        platform::HeadlessBackend backend{0};
        platform::Context context;
    } watched, unwatched;
    watched.context.observer = &ignoring;
    for (Run* run : {&watched, &unwatched}) {
        run->context.backend = &run->backend;
        platform::ContextBinding binding(run->context);
        platform::initgraph(nullptr, nullptr, "");
        // Colour everywhere, so that a black pixel too many or too few shows.
        for (std::size_t k = 0; k < run->context.screen.pixels.size(); ++k) {
            run->context.screen.pixels[k] = static_cast<std::uint8_t>(k * 7 % 16);
        }
    }
    for (int figure = 0; figure < 4000; ++figure) {
        const organism start = recording::make_organism(in(-20, 40), in(-60, 700), in(-60, 540),
                                                        in(-25, 25), in(-25, 25), in(-2, 52),
                                                        {in(0, 1), in(0, 1), in(0, 1), in(0, 1)});
        const std::int16_t to_x = in(-60, 700), to_y = in(-60, 540);
        organism figures[2] = {start, start};
        Run* runs[2] = {&watched, &unwatched};
        for (int k = 0; k < 2; ++k) {
            platform::ContextBinding binding(runs[k]->context);
            // A clamp's place is drawn only when watched: the move's erase covers it.
            if (figure % 2 == 0) {
                figures[k].place(to_x, to_y);
            } else {
                figures[k].place_before_erase(to_x, to_y);
            }
            figures[k].move();
            if (figure % 3 == 0) {
                figures[k].collide_x();
                figures[k].move();
            }
            if (figure % 5 == 0) {
                figures[k].die();
            }
        }
        ASSERT_EQ(unwatched.context.current_color, watched.context.current_color)
            << "figure " << figure;
        ASSERT_EQ(unwatched.context.generator_state, watched.context.generator_state);
        ASSERT_TRUE(unwatched.context.screen.pixels == watched.context.screen.pixels)
            << "figure " << figure << " of size " << start.size << " to " << to_x << ", " << to_y;
    }
}

TEST(UnseenDrawingDeathTest, AScreenThatNeverStartedStillStopsTheProgram) {
    EXPECT_EXIT(
        {
            ChangeCountingBackend backend(false);
            platform::Context context;
            context.backend = &backend;
            context.draw_pixels = false;
            platform::ContextBinding binding(context);
            platform::initgraph(nullptr, nullptr, "");
            organism o = recording::make_organism(9, 300, 200, 3, 4, 12);
            o.move();
            std::exit(0);
        },
        testing::ExitedWithCode(255),
        "^BGI Error: Graphics not initialized \\(use 'initgraph'\\)\n$");
}

} // namespace
