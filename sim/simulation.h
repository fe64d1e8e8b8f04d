#pragma once

#include "organism/organism.h"
#include "organism/rules.h"

#include <cstdint>

inline constexpr std::int16_t slot_count = 30;
inline constexpr std::int16_t founder_count = 4;

// Optional hooks for tools that watch a run. The simulation calls each hook that is set, at the
// moment it names, and nothing else; with no observer the frame loop does no extra work.
struct simulation_observer {
    void* user = nullptr;
    // After a contest has been seeded, before its first frame.
    void (*contest_seeded)(void* user, const organism* aaa) = nullptr;
    // After the organism loop of a frame that reaches the key test, before the key test.
    void (*frame_done)(void* user, const organism* aaa) = nullptr;
    // A child has been made in slot k by the mating of i and j (after its bounce).
    void (*born)(void* user, std::int16_t k, std::int16_t i, std::int16_t j,
                 const organism& child) = nullptr;
    // The organism in `slot` has been killed in a fight with the one in `killer`.
    void (*died)(void* user, std::int16_t slot, std::int16_t killer) = nullptr;
};

// The number of decimal digits of a count from 0 to 999.
std::int16_t getdec(std::int16_t val);

// The number of living slots.
std::int16_t census(const organism* aaa);

// Four founders in slots 0 to 3, 26 empty slots; six draws per slot, empty ones included.
void seed_contest(organism* aaa);
// A variant's founders and slots, with the same draws for each slot.
void seed_contest(organism* aaa, const rules& variant);

// Runs down every slot's infertile period, living or empty.
void fertility_countdown(organism* aaa);

// "ORGANISMS REMAINING:" and the census count.
void draw_counter(std::int16_t numexist);

// The frame, the caption and the last organism (if any), held for ten seconds; then a cleared
// screen.
void survivor_screen(organism* aaa);

// Edge clamp, move and wall bounce of one living organism.
void organism_step(organism& o);

// Partner rows kept from one frame to the next (sim/encounter.h).
struct kept_rows;

// One frame of the loop; true when the key test found a key waiting.
bool run_frame(organism* aaa, const simulation_observer* observer);
// The same frame under a variant's rules, on a table of at least its slots. Rules equal to the
// program's run the program's own frame.
bool run_frame(organism* aaa, const simulation_observer* observer, const rules& variant);
// The same frame with the rows kept from the frame before, when `kept.current`.
bool run_frame(organism* aaa, const simulation_observer* observer, const rules& variant,
               kept_rows& kept);
// The program's frame with the rows kept: for a caller that knows its rules are the program's
// and would otherwise compare them every frame.
bool run_frame(organism* aaa, const simulation_observer* observer, kept_rows& kept);

// A frame of the program's rules in the frame loop built for one way of testing the boxes
// (one of box_tests_here()); run_frame takes the widest. All give the same frames.
struct named_box_test;
bool run_frame_in(const named_box_test& way, organism* aaa, const simulation_observer* observer);

// The run's start on a zeroed table: seeds the generator, starts the screen and seeds the first
// contest. The frames follow with run_frame.
void begin_run(organism* aaa, const simulation_observer* observer);
// The same under a variant's rules, on a zeroed table of at least its slots.
void begin_run(organism* aaa, const simulation_observer* observer, const rules& variant);

// The whole program: seeds the generator, starts the screen and runs contests until a key is
// waiting at the end of a frame; then closes the screen.
void run_simulation(const simulation_observer* observer);
// The same under a variant's rules, for the tools that run variants; never the program's.
void run_simulation(const simulation_observer* observer, const rules& variant);
