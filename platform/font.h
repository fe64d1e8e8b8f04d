#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int glyph_size = 8;

// Eight rows, top first; bit 7 of a row is the leftmost pixel.
using Glyph = std::array<std::uint8_t, glyph_size>;

// The glyph of a character byte: printable ASCII and 0xB2 (a solid block, so that text drawn
// with it in the background colour wipes whole cells); any other byte is blank.
const Glyph& glyph_for(unsigned char character);

} // namespace platform
