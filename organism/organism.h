#pragma once

#include "organism/rules.h"
#include "organism/wrap16.h"

#include <cstdint>

namespace platform {
struct Context;
struct Screen;
} // namespace platform

// The trait marks an organism can carry, each inherited on its own.
inline constexpr int trait_count = 4;

// The record of one slot of the organism table, with everything an organism does to itself.
// A plain value of ten 16-bit signed fields with no constructor: whoever creates a table decides
// its first contents (the program zeroes it, so every turns counter starts at 0).
class organism {
  public:
    std::int16_t color;
    std::int16_t x;
    std::int16_t y;
    std::int16_t xchange;
    std::int16_t ychange;
    std::int16_t size;
    std::int16_t exist;
    std::int16_t fertile;
    std::int16_t trait[trait_count];
    std::int16_t turns;

    // One random nudge of the velocity: one draw of random(10).
    void rnddir();
    void settrait(std::int16_t number1);
    void unsettrait(std::int16_t number1);
    std::int16_t getfertile() const { return fertile; }
    std::int16_t getcolor() const { return color; }
    std::int16_t getx() const { return x; }
    std::int16_t gety() const { return y; }
    std::int16_t getsize() const { return size; }
    std::int16_t getexist() const { return exist; }
    std::int16_t gettrait(std::int16_t number1) const { return trait[number1]; }
    // Infertile for the next 35 frames of the fertility countdown.
    void infertile();
    void infertile(const rules& variant) {
        fertile = 0;
        turns = variant.infertile_period;
    }
    void refertile();
    // +10 for trait 2, -10 for trait 3: added to the odds of surviving a fight.
    std::int16_t killbonus() const;
    std::int16_t killbonus(const rules& variant) const { return trait_bonus(variant.kill_bonus); }
    // +2 for trait 0, -2 for trait 1: added to the litter limit.
    std::int16_t kidbonus() const;
    std::int16_t kidbonus(const rules& variant) const { return trait_bonus(variant.litter_bonus); }
    // Fills the slot and makes it fertile; trait and turns stay as they are; draws nothing.
    void initiate(std::int16_t colora, std::int16_t xa, std::int16_t ya, std::int16_t xchangea,
                  std::int16_t ychangea, std::int16_t sizea, std::int16_t exista);
    // Empties the slot and erases the figure; every other field keeps its value.
    void die();
    // Reflects the centre on one axis and reverses that velocity component; draws nothing new.
    void collide_x();
    void collide_y();
    void changex(std::int16_t change);
    void changey(std::int16_t change);
    // Erase, step by the velocity, redraw with a random nudge between body and marks, then the
    // speed limit.
    void move();
    void move(const rules& variant);
    // Erase, then draw the whole figure at (xa, ya) and store it there.
    void place(std::int16_t xa, std::int16_t ya);
    // place, for a figure whose very next drawing is its own erase where it now stands (a
    // clamp, which a move always follows): painted straight onto the screen, a figure drawn and
    // then erased in place leaves the pixels and colour of the erase alone, so it is not drawn.
    // Watched, every call is made.
    void place_before_erase(std::int16_t xa, std::int16_t ya);
    // Asks for the screen's lines under the figure to be fetched for writing, so that its
    // next erase and redraw find them at hand; changes nothing that can be seen.
    void prefetch_figure(platform::Context& context) const;

  private:
    // The body of both moves: Limits gives the speed limit's two terms.
    template <class Limits> void move_within(Limits limits);
    // The sum of the bonuses of the traits carried, in trait order; inline so that a bonus
    // known when compiling costs what a written-out test does.
    std::int16_t trait_bonus(const std::int16_t (&bonus)[trait_count]) const {
        std::int16_t sum = 0;
        for (int h = 0; h < trait_count; ++h) {
            if (trait[h] == 1) {
                sum = wrap16(sum + bonus[h]);
            }
        }
        return sum;
    }
    // The figure's calls, made through a painter: the calls themselves, or the same pixels
    // painted straight onto the screen.
    template <class Painter>
    void draw_marks(Painter& painter, std::int16_t at_x, std::int16_t at_y, bool own_colors) const;
    template <class Painter>
    void draw_whole(Painter& painter, std::int16_t at_x, std::int16_t at_y) const;
    template <class Painter> void draw_erased(Painter& painter) const;
    // Bit h set for trait h carried: which marks the figure has, found once for a whole move.
    int mark_set() const {
        return (trait[0] == 1 ? 1 : 0) | (trait[1] == 1 ? 2 : 0) | (trait[2] == 1 ? 4 : 0) |
               (trait[3] == 1 ? 8 : 0);
    }
    std::uint8_t paint_marks(platform::Screen& screen, std::int16_t at_x, std::int16_t at_y,
                             int marks, bool own_colors, std::uint8_t current) const;
    void draw_figure(std::int16_t at_x, std::int16_t at_y) const;
    void erase() const;
    void erase_on(platform::Context* direct, bool seen, int marks) const;
};
