#pragma once

#include "platform/screen.h"

#include <array>
#include <cstdint>

namespace platform {

// Palette entries as a web canvas stores them: red, green, blue, alpha bytes in memory order
// (one little-endian word each).
inline constexpr std::array<std::uint32_t, palette_size> canvas_palette = [] {
    std::array<std::uint32_t, palette_size> words{};
    for (int index = 0; index < palette_size; ++index) {
        const Rgb& color = palette[index];
        words[index] = std::uint32_t{color.red} | std::uint32_t{color.green} << 8 |
                       std::uint32_t{color.blue} << 16 | 0xFF000000u;
    }
    return words;
}();

} // namespace platform
