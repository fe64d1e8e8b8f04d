#include "font.h"

namespace platform {

namespace {

constexpr Glyph solid_block = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph blank = {};

} // namespace

// Placeholder until the drawn font lands: blank glyphs, solid 0xB2.
const Glyph& glyph_for(unsigned char character) {
    if (character == 0xB2) {
        return solid_block;
    }
    return blank;
}

} // namespace platform
