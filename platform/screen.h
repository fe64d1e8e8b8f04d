#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;
inline constexpr int palette_size = 16;

// One byte per pixel, holding a palette index 0 to 15; row-major from the top left.
struct Screen {
    std::array<std::uint8_t, screen_width * screen_height> pixels{};

    std::uint8_t at(int x, int y) const { return pixels[y * screen_width + x]; }
};

struct Rgb {
    std::uint8_t red, green, blue;
};

// The default 16-colour palette that the screen starts with; the program never changes it.
inline constexpr std::array<Rgb, palette_size> palette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// The palette's colours as people name them.
inline constexpr std::array<const char*, palette_size> palette_names = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

} // namespace platform
