#pragma once

#include "organism/organism.h"

#include <cstdint>

// What each trait looks like and does, written once: the figure draws its mark in `color`, and
// every legend, panel, chart and summary names it from here.
struct trait_description {
    const char* mark;         // the mark's shape: "centre dot"
    const char* name;         // a short name for keys and columns: "dot"
    const char* effect;       // what it does, in words: "larger litters"
    const char* in_numbers;   // the same, as the encounter rules count it
    std::int16_t color;       // the palette colour the mark is drawn in
    std::int16_t chart_color; // the palette colour of its line on black: the mark's, or its
                              // light pair where the mark's is too dark to read there
};

inline constexpr trait_description trait_descriptions[trait_count] = {
    {"centre dot", "dot", "larger litters", "litters up to 2 larger", 6, 6},
    {"inner ring", "ring", "smaller litters", "litters up to 2 smaller", 7, 7},
    {"cross", "cross", "harder to kill", "+10 to win a fight", 4, 12},
    {"diagonals", "diagonals", "easier to kill", "-10 to win a fight", 1, 9},
};
