#include "explorer/pacing.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using explorer::HoldKind;
using explorer::Pacing;
using explorer::RunEnd;

constexpr std::uint32_t frame_ms = 30;
constexpr std::uint32_t survivor_ms = 10000;

TEST(Pacing, FrameHoldLastsTheWaitDividedByTheSpeed) {
    const struct {
        int speed;
        double expected_ms;
    } cases[] = {{0, 120}, {1, 60}, {2, 30}, {3, 15}, {4, 7.5}, {5, 3.75}, {6, 1.875}, {7, 0}};
    for (const auto& c : cases) {
        Pacing pacing(c.speed);
        pacing.begin_hold(HoldKind::frame, frame_ms, 1000);
        EXPECT_DOUBLE_EQ(*pacing.remaining(1000), c.expected_ms) << Pacing::speed_name(c.speed);
        EXPECT_DOUBLE_EQ(*pacing.remaining(1000 + c.expected_ms), 0);
    }
}

TEST(Pacing, AnOverrunShortensTheNextFrameUpToALimitAndAPauseForgetsIt) {
    // At 16x a frame waits 1.875 ms; a wake-up a display frame later lends the next frames
    // the rest, which then run at once, and the pace holds on average.
    Pacing pacing(6);
    pacing.begin_hold(HoldKind::frame, frame_ms, 0);
    EXPECT_DOUBLE_EQ(*pacing.remaining(16), 0);
    pacing.end_hold();
    double now = 16;
    int at_once = 0;
    for (;; ++at_once) {
        pacing.begin_hold(HoldKind::frame, frame_ms, now);
        if (*pacing.remaining(now) > 0) {
            break;
        }
        pacing.end_hold();
    }
    // 16 ms is the first frame's 1.875 ms, seven more and part of the ninth's.
    EXPECT_EQ(at_once, 7);
    EXPECT_DOUBLE_EQ(*pacing.remaining(now), 9 * 1.875 - 16);
    pacing.end_hold();

    // A long stall lends at most the limit; a pause, a step or a new speed, nothing.
    Pacing slow;
    slow.begin_hold(HoldKind::frame, frame_ms, 0);
    EXPECT_DOUBLE_EQ(*slow.remaining(5000), 0);
    slow.end_hold();
    slow.begin_hold(HoldKind::frame, frame_ms, 5000);
    EXPECT_DOUBLE_EQ(*slow.remaining(5000), 0);
    slow.end_hold();
    slow.begin_hold(HoldKind::frame, frame_ms, 5000);
    // 50 ms lent: one frame's 30 at once, the other 20 off the next.
    ASSERT_EQ(Pacing::longest_carry_ms, 50);
    EXPECT_DOUBLE_EQ(*slow.remaining(5000), 10);
    slow.end_hold();
    for (auto interrupt : {+[](Pacing& p) { p.toggle_pause(), p.toggle_pause(); },
                           +[](Pacing& p) { p.faster(), p.slower(); }}) {
        Pacing pacing(Pacing::normal_speed);
        pacing.begin_hold(HoldKind::frame, frame_ms, 0);
        EXPECT_DOUBLE_EQ(*pacing.remaining(40), 0);
        pacing.end_hold();
        interrupt(pacing);
        pacing.begin_hold(HoldKind::frame, frame_ms, 40);
        EXPECT_DOUBLE_EQ(*pacing.remaining(40), 30);
    }
}

TEST(Pacing, SpeedsStopAtBothEnds) {
    Pacing pacing;
    for (int i = 0; i < 20; ++i) {
        pacing.slower();
    }
    EXPECT_EQ(pacing.speed(), 0);
    EXPECT_STREQ(Pacing::speed_name(pacing.speed()), "1/4x");
    for (int i = 0; i < 20; ++i) {
        pacing.faster();
    }
    EXPECT_EQ(pacing.speed(), Pacing::fastest);
    EXPECT_STREQ(Pacing::speed_name(pacing.speed()), "max");
}

TEST(Pacing, PauseHoldsAndTheClockStopsWhilePaused) {
    Pacing pacing;
    pacing.begin_hold(HoldKind::frame, frame_ms, 0);
    EXPECT_DOUBLE_EQ(*pacing.remaining(10), 20);
    pacing.toggle_pause(); // arrives at 10
    EXPECT_FALSE(pacing.remaining(10).has_value());
    EXPECT_FALSE(pacing.remaining(5000).has_value());
    pacing.toggle_pause(); // arrives at 5000: the pause is not counted as waiting
    EXPECT_DOUBLE_EQ(*pacing.remaining(5000), 20);
    EXPECT_DOUBLE_EQ(*pacing.remaining(5020), 0);
}

TEST(Pacing, StepReleasesOneHoldAndPausesTheNext) {
    for (bool paused : {true, false}) {
        Pacing pacing(Pacing::normal_speed, paused);
        pacing.begin_hold(HoldKind::frame, frame_ms, 0);
        pacing.step();
        EXPECT_EQ(pacing.remaining(0), 0.0);
        pacing.end_hold();
        EXPECT_TRUE(pacing.paused());
        pacing.begin_hold(HoldKind::frame, frame_ms, 1);
        EXPECT_FALSE(pacing.remaining(100000).has_value());
    }
}

TEST(Pacing, EveryStepPressCounts) {
    Pacing pacing(Pacing::normal_speed, true);
    // Twenty presses between two frames, as a fast hand or a held key gives them.
    for (int i = 0; i < 20; ++i) {
        pacing.step();
    }
    for (int frame = 0; frame < 20; ++frame) {
        pacing.begin_hold(HoldKind::frame, frame_ms, frame);
        EXPECT_EQ(pacing.remaining(frame), 0.0) << "frame " << frame;
        pacing.end_hold();
    }
    pacing.begin_hold(HoldKind::frame, frame_ms, 20);
    EXPECT_FALSE(pacing.remaining(1000).has_value());
    // A pause or a resume forgets the steps not yet taken.
    pacing.step();
    pacing.step();
    pacing.toggle_pause();
    pacing.toggle_pause();
    EXPECT_FALSE(pacing.remaining(1000).has_value());
}

// The one place that says whether the survivor screen is on; panels, saves and clicks ask it.
TEST(Pacing, SurvivorScreenIsOnOnlyDuringItsHold) {
    Pacing pacing;
    EXPECT_FALSE(pacing.in_survivor_screen());
    pacing.begin_hold(HoldKind::frame, frame_ms, 0);
    EXPECT_FALSE(pacing.in_survivor_screen());
    pacing.end_hold();
    pacing.begin_hold(HoldKind::survivor, survivor_ms, 0);
    EXPECT_TRUE(pacing.in_survivor_screen());
    pacing.end_hold();
    EXPECT_FALSE(pacing.in_survivor_screen());
}

TEST(Pacing, SurvivorScreenLastsItsTimeScaledAndSkipEndsIt) {
    Pacing pacing(3); // 2x
    pacing.skip();    // outside the survivor screen: nothing to skip
    pacing.begin_hold(HoldKind::survivor, survivor_ms, 0);
    EXPECT_DOUBLE_EQ(*pacing.remaining(1000), 4000);
    EXPECT_DOUBLE_EQ(pacing.survivor_seconds_left(), 4);
    pacing.skip();
    EXPECT_EQ(pacing.remaining(1001), 0.0);
    pacing.end_hold();
    EXPECT_FALSE(pacing.paused());
    // The skip does not carry over to the next survivor screen.
    pacing.begin_hold(HoldKind::survivor, survivor_ms, 2000);
    EXPECT_DOUBLE_EQ(*pacing.remaining(2000), 5000);

    Pacing flat_out(Pacing::fastest);
    flat_out.begin_hold(HoldKind::survivor, survivor_ms, 0);
    EXPECT_EQ(flat_out.remaining(0), 0.0);
}

TEST(Pacing, NextContestRunsFlatOutShowsTheSurvivorInFullThenPauses) {
    Pacing pacing(0); // 1/4x
    pacing.next_contest();
    pacing.begin_hold(HoldKind::frame, frame_ms, 0);
    EXPECT_EQ(pacing.remaining(0), 0.0);
    pacing.end_hold();
    EXPECT_FALSE(pacing.paused());
    pacing.begin_hold(HoldKind::survivor, survivor_ms, 0);
    EXPECT_DOUBLE_EQ(*pacing.remaining(3000), 7000);
    EXPECT_DOUBLE_EQ(pacing.survivor_seconds_left(), 7);
    EXPECT_EQ(pacing.remaining(10000), 0.0);
    pacing.end_hold();
    EXPECT_TRUE(pacing.paused());
    EXPECT_FALSE(pacing.running_to_contest());
    pacing.begin_hold(HoldKind::frame, frame_ms, 10001);
    EXPECT_FALSE(pacing.remaining(20000).has_value());
    EXPECT_EQ(pacing.speed(), 0);
}

TEST(Pacing, SkipDuringNextContestStillPausesAfter) {
    Pacing pacing;
    pacing.next_contest();
    pacing.begin_hold(HoldKind::survivor, survivor_ms, 0);
    pacing.skip();
    EXPECT_EQ(pacing.remaining(1), 0.0);
    pacing.end_hold();
    EXPECT_TRUE(pacing.paused());
}

TEST(Pacing, NextContestAgainCallsItOffAndTheRunGoesOnAtItsSpeed) {
    Pacing pacing(4);
    pacing.next_contest();
    pacing.next_contest();
    EXPECT_FALSE(pacing.running_to_contest());
    EXPECT_FALSE(pacing.paused());
    pacing.begin_hold(HoldKind::frame, frame_ms, 0);
    EXPECT_DOUBLE_EQ(*pacing.remaining(0), 7.5);
}

TEST(Pacing, PauseOrStepCancelsNextContest) {
    Pacing paused;
    paused.next_contest();
    paused.toggle_pause();
    EXPECT_FALSE(paused.running_to_contest());
    Pacing stepped;
    stepped.next_contest();
    stepped.step();
    EXPECT_FALSE(stepped.running_to_contest());
}

TEST(Pacing, EndOfRunReleasesEveryHoldAndStartRunClearsIt) {
    Pacing pacing(Pacing::normal_speed, true);
    pacing.begin_hold(HoldKind::frame, frame_ms, 0);
    pacing.new_run(1234);
    EXPECT_EQ(pacing.remaining(0), 0.0);
    EXPECT_EQ(pacing.run_end(), RunEnd::new_run);
    EXPECT_EQ(pacing.next_seed(), std::optional<std::uint16_t>(1234));
    pacing.end_hold();
    pacing.start_run();
    EXPECT_EQ(pacing.run_end(), RunEnd::none);
    EXPECT_TRUE(pacing.paused()); // carries over
    pacing.quit();
    EXPECT_EQ(pacing.run_end(), RunEnd::quit);
    EXPECT_FALSE(pacing.next_seed().has_value());
}

} // namespace
