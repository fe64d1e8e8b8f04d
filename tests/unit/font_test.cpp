/*
 * Checks the bitmap font through glyph_for, mostly by counting set bits and comparing the
 * eight-row glyphs as plain values. The tests cover the solid block, the blank bytes, and the
 * printable range.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::Glyph;
using platform::glyph_for;

// Adds up the low glyph_size bits of each row byte, so a solid glyph gives 8 x 8 = 64 and a blank
// one 0.
int pixel_count(const Glyph& glyph) {
    int count = 0;
    for (const std::uint8_t row : glyph) {
        for (int column = 0; column < platform::glyph_size; ++column) {
            count += (row >> column) & 1;
        }
    }
    return count;
}

TEST(Font, BlockIsSolid) {
    EXPECT_EQ(pixel_count(glyph_for(0xB2)), 64);
}

TEST(Font, SpaceAndBytesOutsideTheSetAreBlank) {
    // 0xB1 and 0xB3 sit on either side of the block at 0xB2, so an off-by-one lookup shows here.
    for (const unsigned char character : {0x20, 0x00, 0x0A, 0x1F, 0x7F, 0x80, 0xB1, 0xB3, 0xFF}) {
        EXPECT_EQ(pixel_count(glyph_for(character)), 0) << "byte " << int(character);
    }
}

TEST(Font, PrintableGlyphsAreDrawnAndPairwiseDistinct) {
    std::set<Glyph> seen;
    for (int character = 0x21; character <= 0x7E; ++character) {
        const Glyph& glyph = glyph_for(static_cast<unsigned char>(character));
        EXPECT_GT(pixel_count(glyph), 0) << "'" << char(character) << "'";
        // insert reports false when an equal glyph is already in the set.
        EXPECT_TRUE(seen.insert(glyph).second) << "'" << char(character) << "' repeats a glyph";
    }
    EXPECT_EQ(seen.size(), 94u);
}

TEST(Font, PrintableGlyphsLeaveColumnSevenClear) {
    for (int character = 0x20; character <= 0x7E; ++character) {
        for (const std::uint8_t row : glyph_for(static_cast<unsigned char>(character))) {
            EXPECT_EQ(row & 0x01, 0) << "'" << char(character) << "'";
        }
    }
}

TEST(Font, BlockCoversEveryDigit) {
    const Glyph& block = glyph_for(0xB2);
    for (char digit = '0'; digit <= '9'; ++digit) {
        const Glyph& glyph = glyph_for(static_cast<unsigned char>(digit));
        for (int row = 0; row < platform::glyph_size; ++row) {
            EXPECT_EQ(glyph[row] & ~block[row], 0) << "'" << digit << "' row " << row;
        }
    }
}

} // namespace
