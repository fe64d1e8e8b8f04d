#include "sim/simulation.h"

#include "organism/motion.h"
#include "organism/wrap16.h"
#include "sim/encounter.h"
#include "sim/encounter_pass.h"

#include "platform/console.h"
#include "platform/decimal.h"
#include "platform/generator.h"
#include "platform/graphics.h"

#include <type_traits>

namespace {
constexpr std::int16_t white = 15;
constexpr std::int16_t black = 0;
// A slot whose turns counter is below this is made fertile again at every countdown.
constexpr std::int16_t fertile_again_below = 1;

template <class Source> std::int16_t census(const organism* aaa, Source source) {
    std::int16_t numexist = 0;
    for (std::int16_t i = 0; i < source.get().slots; ++i) {
        if (aaa[i].getexist() == 1) {
            ++numexist;
        }
    }
    return numexist;
}

template <class Source> void seed_contest(organism* aaa, Source source) {
    const rules& r = source.get();
    for (std::int16_t i = 0; i < r.slots; ++i) {
        const std::int16_t sizea = platform::random(17);
        const std::int16_t ychangea = platform::random(15);
        const std::int16_t xchangea = platform::random(15);
        const std::int16_t ya = platform::random(400);
        const std::int16_t xa = platform::random(400);
        const std::int16_t colora = wrap16(platform::random(11) + 1);
        const std::int16_t exista = i < r.founders ? 1 : 0;
        aaa[i].initiate(colora, xa, ya, xchangea, ychangea, sizea, exista);
        for (std::int16_t h = 0; h < trait_count; ++h) {
            aaa[i].unsettrait(h);
        }
    }
}

template <class Source> void fertility_countdown(organism* aaa, Source source) {
    // Selects rather than branches: the slots' periods run out at no pattern a predictor learns.
    for (std::int16_t i = 0; i < source.get().slots; ++i) {
        const bool again = aaa[i].turns < fertile_again_below;
        aaa[i].fertile = again ? std::int16_t{1} : aaa[i].fertile; // refertile
        aaa[i].turns = again ? aaa[i].turns : wrap16(aaa[i].turns - 1);
    }
}

// Out of line, as is the next contest's seeding: once a contest, kept out of the frame loop.
template <class Source> [[gnu::noinline]] void survivor_screen(organism* aaa, Source source) {
    const bool seen = platform::drawing_is_seen();
    if (seen) {
        platform::cleardevice();
        platform::rectangle(100, 100, 300, 300);
        platform::outtextxy(110, 120, "And the survivor is...");
    }
    for (std::int16_t i = 0; i < source.get().slots; ++i) {
        if (aaa[i].getexist() == 1) {
            aaa[i].place(200, 210);
        }
    }
    platform::sleep(10);
    if (seen) {
        platform::cleardevice();
    }
}

template <class Source>
[[gnu::always_inline]] inline void organism_step(organism& o, Source source) {
    // Each clamp reads the position the one before it left, so a corner is placed twice. The
    // move below erases the figure where the last clamp put it before anything else is drawn.
    if (o.getx() < 7) {
        o.place_before_erase(10, o.gety());
    }
    if (o.getx() > 560) {
        o.place_before_erase(545, o.gety());
    }
    if (o.gety() < 7) {
        o.place_before_erase(o.getx(), 10);
    }
    if (o.gety() > 460) {
        o.place_before_erase(o.getx(), 435);
    }
    // Unseen, the move and bounces are taken here in whole: as calls they would draw nothing.
    const bool seen = platform::drawing_is_seen();
    if (!seen) {
        if constexpr (std::is_same_v<Source, faithful_source>) {
            motion::move_unseen(o, motion::program_limits{});
        } else {
            const rules& r = source.get();
            motion::move_unseen(o, motion::variant_limits{r.speed_threshold, r.speed_limit});
        }
    } else if constexpr (std::is_same_v<Source, faithful_source>) {
        o.move();
    } else {
        o.move(source.get());
    }
    if (o.getx() > 550 || o.getx() < 5) {
        if (seen) {
            o.collide_x();
        } else {
            motion::reflect_x(o);
        }
    }
    if (o.gety() > 450 || o.gety() < 5) {
        if (seen) {
            o.collide_y();
        } else {
            motion::reflect_y(o);
        }
    }
}

// Seeds a contest and tells the observer, which sees every contest from its first frame.
template <class Source>
[[gnu::noinline]] void begin_contest(organism* aaa, const simulation_observer* observer,
                                     Source source) {
    seed_contest(aaa, source);
    if (observer != nullptr && observer->contest_seeded != nullptr) {
        observer->contest_seeded(observer->user, aaa);
    }
}
} // namespace

std::int16_t getdec(std::int16_t val) {
    if (val > 99) {
        return 3;
    }
    if (val > 9) {
        return 2;
    }
    return 1;
}

std::int16_t census(const organism* aaa) {
    return census(aaa, faithful_source{});
}

void seed_contest(organism* aaa) {
    seed_contest(aaa, faithful_source{});
}

void seed_contest(organism* aaa, const rules& variant) {
    seed_contest(aaa, variant_source{&variant});
}

void fertility_countdown(organism* aaa) {
    fertility_countdown(aaa, faithful_source{});
}

// Here and in the survivor screen and the frame, drawing that nobody can see is left out (a
// study's runs); the figures leave out theirs themselves.
void draw_counter(std::int16_t numexist) {
    if (!platform::drawing_is_seen()) {
        return;
    }
    platform::outtextxy(5, 5, "ORGANISMS REMAINING:");
    int decimal_point = 0;
    int sign = 0;
    const char* number =
        platform::ecvt(static_cast<double>(numexist), getdec(numexist), &decimal_point, &sign);
    platform::setcolor(black);
    platform::outtextxy(170, 5, "\xB2\xB2\xB2\xB2\xB2");
    platform::setcolor(white);
    platform::outtextxy(170, 5, number);
}

void survivor_screen(organism* aaa) {
    survivor_screen(aaa, faithful_source{});
}

void organism_step(organism& o) {
    organism_step(o, faithful_source{});
}

namespace {
template <class Way, class Source>
[[gnu::always_inline]] inline bool frame_in(organism* aaa, const simulation_observer* observer,
                                            Source source, kept_rows& kept) {
    const std::int16_t numexist = census(aaa, source);
    if (platform::drawing_is_seen()) {
        platform::setcolor(white);
    }
    if (numexist < 2) {
        // The next contest's first frame follows at once: no countdown, counter, key test or
        // pause in between.
        survivor_screen(aaa, source);
        begin_contest(aaa, observer, source);
        kept.current = false;
        return false;
    }
    fertility_countdown(aaa, source);
    draw_counter(numexist);
    partner_rows& rows = kept.rows;
    if (!kept.current) {
        take_rows(rows, aaa, source);
        kept.current = true;
    }
    // Painted straight onto the screen, a frame's figures reach more of it than the processor's
    // nearest cache holds: the next slot's lines are asked for while this one moves and meets.
    platform::Context* const direct = platform::unwatched_drawing();
    for (std::int16_t i = 0; i < source.get().slots; ++i) {
        if (aaa[i].getexist() == 0) {
            continue;
        }
        if (direct != nullptr && i + 1 < source.get().slots) {
            aaa[i + 1].prefetch_figure(*direct);
        }
        organism_step(aaa[i], source);
        encounter_pass::encounter<Way>(aaa, i, rows, observer, source); // takes i's new row
    }
    if (observer != nullptr && observer->frame_done != nullptr) {
        observer->frame_done(observer->user, aaa);
    }
    if (platform::kbhit() != 0) {
        return true;
    }
    platform::delay(30);
    return false;
}

// The frame loop built once per way of testing the boxes, each for that way's instruction set,
// so that it calls the tests directly rather than through a pointer, which spills what the loop
// holds in registers.
template <class Source>
bool portable_frame(organism* aaa, const simulation_observer* observer, Source source,
                    kept_rows& kept) {
    return frame_in<box_ways::portable>(aaa, observer, source, kept);
}

#ifdef ORGANISMS_WIDE_BOX_TESTS
template <class Source>
[[gnu::target("avx2")]] bool avx2_frame(organism* aaa, const simulation_observer* observer,
                                        Source source, kept_rows& kept) {
    return frame_in<box_ways::avx2>(aaa, observer, source, kept);
}

template <class Source>
[[gnu::target("avx512f,avx512bw")]] bool
avx512_frame(organism* aaa, const simulation_observer* observer, Source source, kept_rows& kept) {
    return frame_in<box_ways::avx512>(aaa, observer, source, kept);
}
#endif

template <class Source>
using frame_loop = bool (*)(organism* aaa, const simulation_observer* observer, Source source,
                            kept_rows& kept);

// The frame loop of one way of testing the boxes.
template <class Source> frame_loop<Source> frame_loop_of(const named_box_test& way) {
#ifdef ORGANISMS_WIDE_BOX_TESTS
    if (way.test == box_ways::test_boxes_avx512) {
        return avx512_frame<Source>;
    }
    if (way.test == box_ways::test_boxes_avx2) {
        return avx2_frame<Source>;
    }
#endif
    (void)way;
    return portable_frame<Source>;
}

// Chosen once, for the widest registers this processor has. A frame run on its own takes its
// rows afresh: whoever calls it may have changed the table since the last one.
template <class Source>
bool run_frame(organism* aaa, const simulation_observer* observer, Source source, kept_rows& kept) {
    static const frame_loop<Source> chosen = frame_loop_of<Source>(widest_box_test);
    return chosen(aaa, observer, source, kept);
}

template <class Source>
bool run_frame(organism* aaa, const simulation_observer* observer, Source source) {
    kept_rows fresh;
    return run_frame(aaa, observer, source, fresh);
}

template <class Source>
void begin_run(organism* aaa, const simulation_observer* observer, Source source) {
    std::int16_t gdriver = 0;
    std::int16_t gmode = 0;
    platform::randomize();
    platform::initgraph(&gdriver, &gmode, "c:\\tc\\bgi");
    begin_contest(aaa, observer, source);
}

template <class Source> void run_simulation(const simulation_observer* observer, Source source) {
    // Created once for the whole run, every turns counter at 0; contests reseed it in place.
    organism aaa[max_slot_count] = {};
    kept_rows kept;
    begin_run(aaa, observer, source);
    while (!run_frame(aaa, observer, source, kept)) {
    }
    platform::closegraph();
}
} // namespace

bool run_frame(organism* aaa, const simulation_observer* observer) {
    return run_frame(aaa, observer, faithful_source{});
}

bool run_frame_in(const named_box_test& way, organism* aaa, const simulation_observer* observer) {
    kept_rows fresh;
    return frame_loop_of<faithful_source>(way)(aaa, observer, faithful_source{}, fresh);
}

bool run_frame(organism* aaa, const simulation_observer* observer, const rules& variant) {
    if (variant == faithful_rules) {
        return run_frame(aaa, observer, faithful_source{});
    }
    return run_frame(aaa, observer, variant_source{&variant});
}

bool run_frame(organism* aaa, const simulation_observer* observer, const rules& variant,
               kept_rows& kept) {
    if (variant == faithful_rules) {
        return run_frame(aaa, observer, faithful_source{}, kept);
    }
    return run_frame(aaa, observer, variant_source{&variant}, kept);
}

bool run_frame(organism* aaa, const simulation_observer* observer, kept_rows& kept) {
    return run_frame(aaa, observer, faithful_source{}, kept);
}

void begin_run(organism* aaa, const simulation_observer* observer) {
    begin_run(aaa, observer, faithful_source{});
}

void begin_run(organism* aaa, const simulation_observer* observer, const rules& variant) {
    if (variant == faithful_rules) {
        begin_run(aaa, observer, faithful_source{});
    } else {
        begin_run(aaa, observer, variant_source{&variant});
    }
}

void run_simulation(const simulation_observer* observer) {
    run_simulation(observer, faithful_source{});
}

void run_simulation(const simulation_observer* observer, const rules& variant) {
    if (variant == faithful_rules) {
        run_simulation(observer, faithful_source{});
    } else {
        run_simulation(observer, variant_source{&variant});
    }
}
