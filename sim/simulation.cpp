#include "sim/simulation.h"

#include "organism/wrap16.h"
#include "sim/encounter.h"

#include "platform/console.h"
#include "platform/decimal.h"
#include "platform/generator.h"
#include "platform/graphics.h"

namespace {
constexpr std::int16_t white = 15;
constexpr std::int16_t black = 0;
// A slot whose turns counter is below this is made fertile again at every countdown.
constexpr std::int16_t fertile_again_below = 1;

// Seeds a contest and tells the observer, which sees every contest from its first frame.
void begin_contest(organism* aaa, const simulation_observer* observer) {
    seed_contest(aaa);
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
    std::int16_t numexist = 0;
    for (std::int16_t i = 0; i < slot_count; ++i) {
        if (aaa[i].getexist() == 1) {
            ++numexist;
        }
    }
    return numexist;
}

void seed_contest(organism* aaa) {
    for (std::int16_t i = 0; i < slot_count; ++i) {
        const std::int16_t sizea = platform::random(17);
        const std::int16_t ychangea = platform::random(15);
        const std::int16_t xchangea = platform::random(15);
        const std::int16_t ya = platform::random(400);
        const std::int16_t xa = platform::random(400);
        const std::int16_t colora = wrap16(platform::random(11) + 1);
        const std::int16_t exista = i < founder_count ? 1 : 0;
        aaa[i].initiate(colora, xa, ya, xchangea, ychangea, sizea, exista);
        for (std::int16_t h = 0; h < trait_count; ++h) {
            aaa[i].unsettrait(h);
        }
    }
}

void fertility_countdown(organism* aaa) {
    for (std::int16_t i = 0; i < slot_count; ++i) {
        if (aaa[i].turns < fertile_again_below) {
            aaa[i].refertile();
        } else {
            aaa[i].turns = wrap16(aaa[i].turns - 1);
        }
    }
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
    const bool seen = platform::drawing_is_seen();
    if (seen) {
        platform::cleardevice();
        platform::rectangle(100, 100, 300, 300);
        platform::outtextxy(110, 120, "And the survivor is...");
    }
    for (std::int16_t i = 0; i < slot_count; ++i) {
        if (aaa[i].getexist() == 1) {
            aaa[i].place(200, 210);
        }
    }
    platform::sleep(10);
    if (seen) {
        platform::cleardevice();
    }
}

void organism_step(organism& o) {
    // Each clamp reads the position the one before it left, so a corner is placed twice.
    if (o.getx() < 7) {
        o.place(10, o.gety());
    }
    if (o.getx() > 560) {
        o.place(545, o.gety());
    }
    if (o.gety() < 7) {
        o.place(o.getx(), 10);
    }
    if (o.gety() > 460) {
        o.place(o.getx(), 435);
    }
    o.move();
    if (o.getx() > 550 || o.getx() < 5) {
        o.collide_x();
    }
    if (o.gety() > 450 || o.gety() < 5) {
        o.collide_y();
    }
}

bool run_frame(organism* aaa, const simulation_observer* observer) {
    const std::int16_t numexist = census(aaa);
    if (platform::drawing_is_seen()) {
        platform::setcolor(white);
    }
    if (numexist < 2) {
        // The next contest's first frame follows at once: no countdown, counter, key test or
        // pause in between.
        survivor_screen(aaa);
        begin_contest(aaa, observer);
        return false;
    }
    fertility_countdown(aaa);
    draw_counter(numexist);
    partner_rows rows;
    take_rows(rows, aaa);
    for (std::int16_t i = 0; i < slot_count; ++i) {
        if (aaa[i].getexist() == 0) {
            continue;
        }
        organism_step(aaa[i]);
        take_row(rows, aaa, i);
        encounter(aaa, i, rows, observer);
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

void run_simulation(const simulation_observer* observer) {
    // Created once for the whole run, every turns counter at 0; contests reseed it in place.
    organism aaa[slot_count] = {};
    std::int16_t gdriver = 0;
    std::int16_t gmode = 0;
    platform::randomize();
    platform::initgraph(&gdriver, &gmode, "c:\\tc\\bgi");
    begin_contest(aaa, observer);
    while (!run_frame(aaa, observer)) {
    }
    platform::closegraph();
}
