/*
 * Compares two screens and reports where they differ, both as rectangles built from tiles and as
 * one exact bounding box. For each row of tiles, find_changes XORs the pixel rows word by word,
 * marks the tiles that hold a difference, then cuts the marked tiles into runs and adds or extends
 * rectangles. The shown screen is not updated: a caller does that itself, for example with
 * copy_area for each rectangle.
 */
#include "platform/changes.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr int word_pixels = 8;
constexpr int words_per_row = screen_width / word_pixels;
// Every other tile of the narrowest tiling changed.
constexpr int most_runs_in_a_row = words_per_row / 2;
static_assert(screen_width % word_pixels == 0);

// The word keeps the pixels in memory order, so which end holds the first pixel depends on the
// machine's byte order. memcpy makes the read valid at any alignment.
std::uint64_t word_at(const std::uint8_t* pixels) {
    std::uint64_t word = 0;
    std::memcpy(&word, pixels, sizeof word);
    return word;
}

// The first and the last pixel of a word that differ, 0 to 7, from the bits where it does.
int first_pixel(std::uint64_t difference) {
    // The lowest byte is the first pixel here: a difference of 0x120000 has 17 zero bits below it,
    // and 17 / 8 is pixel 2. The difference must not be zero, which would give 8.
    if constexpr (std::endian::native == std::endian::little) {
        return std::countr_zero(difference) / 8;
    } else {
        return std::countl_zero(difference) / 8;
    }
}

int last_pixel(std::uint64_t difference) {
    if constexpr (std::endian::native == std::endian::little) {
        return 7 - std::countl_zero(difference) / 8;
    } else {
        return 7 - std::countr_zero(difference) / 8;
    }
}

// Each word's differing bits, and whether any word differs. Words rather than memcmp: the
// WebAssembly library's goes byte by byte, ten times slower; this loop the compiler makes wide.
bool row_difference(const std::uint8_t* a, const std::uint8_t* b,
                    std::uint64_t (&difference)[words_per_row]) {
    std::uint64_t any = 0;
    for (int word = 0; word < words_per_row; ++word) {
        difference[word] = word_at(a + word * word_pixels) ^ word_at(b + word * word_pixels);
        any |= difference[word];
    }
    return any != 0;
}

} // namespace

Changes find_changes(const Screen& shown, const Screen& now, const Tiling& tiling) {
    assert(tiling.tile_width >= word_pixels && tiling.tile_width % word_pixels == 0 &&
           screen_width % tiling.tile_width == 0 && tiling.tile_height >= 1 &&
           screen_height % tiling.tile_height == 0 && tiling.gap >= 0);
    Changes changes;
    const int tiles_across = screen_width / tiling.tile_width;
    const int words_per_tile = tiling.tile_width / word_pixels;
    // These start inverted, so the first differing pixel sets all four, and right stays below left
    // when there is none.
    int left = screen_width;
    int right = 0;
    int top = screen_height;
    int bottom = 0;
    // The rectangles that end at the row of tiles above, left to right, and those ending at this.
    int above[most_runs_in_a_row];
    int above_count = 0;
    int here[most_runs_in_a_row];
    for (int tile_top = 0; tile_top < screen_height; tile_top += tiling.tile_height) {
        bool changed[words_per_row] = {};
        bool any = false;
        for (int y = tile_top; y < tile_top + tiling.tile_height; ++y) {
            const std::uint8_t* a = &shown.pixels[static_cast<std::size_t>(y) * screen_width];
            const std::uint8_t* b = &now.pixels[static_cast<std::size_t>(y) * screen_width];
            std::uint64_t difference[words_per_row];
            if (!row_difference(a, b, difference)) {
                continue;
            }
            int first_word = 0;
            // Both searches can do without a bounds check, because row_difference has just found a
            // non-zero word.
            while (difference[first_word] == 0) {
                ++first_word;
            }
            int last_word = words_per_row - 1;
            while (difference[last_word] == 0) {
                --last_word;
            }
            const int first = first_word * word_pixels + first_pixel(difference[first_word]);
            const int last = last_word * word_pixels + last_pixel(difference[last_word]);
            // Words outside first_word to last_word are equal, so only the tiles spanning them are
            // looked at. changed gathers the result over all pixel rows of the tile.
            for (int tile = first_word / words_per_tile; tile <= last_word / words_per_tile;
                 ++tile) {
                std::uint64_t bits = 0;
                for (int word = tile * words_per_tile; word < (tile + 1) * words_per_tile; ++word) {
                    bits |= difference[word];
                }
                changed[tile] = changed[tile] || bits != 0;
            }
            left = std::min(left, first);
            right = std::max(right, last + 1);
            top = std::min(top, y);
            bottom = y + 1;
            any = true;
        }
        int here_count = 0;
        int candidate = 0;
        for (int tile = 0; any && tile < tiles_across;) {
            if (!changed[tile]) {
                ++tile;
                continue;
            }
            const int first = tile;
            int last = tile;
            // With a gap of 4 and tile 3 changed, tiles up to 8 are tried: a change at 8 is taken
            // in, bridging 4 to 7, while one at 9 starts a new run.
            for (++tile; tile < tiles_across && tile - last <= tiling.gap + 1; ++tile) {
                if (changed[tile]) {
                    last = tile;
                }
            }
            tile = last + 1;
            const int x = first * tiling.tile_width;
            const int width = (last + 1 - first) * tiling.tile_width;
            if (tiling.join_rows) {
                // Both rows run left to right, so candidate only moves forward: a rectangle
                // starting left of this run cannot match a later run either.
                while (candidate < above_count && changes.rects[above[candidate]].x < x) {
                    ++candidate;
                }
                if (candidate < above_count && changes.rects[above[candidate]].x == x &&
                    changes.rects[above[candidate]].width == width) {
                    changes.rects[above[candidate]].height += tiling.tile_height;
                    here[here_count++] = above[candidate++];
                    continue;
                }
            }
            here[here_count++] = static_cast<int>(changes.rects.size());
            changes.rects.push_back({x, tile_top, width, tiling.tile_height});
        }
        std::copy(here, here + here_count, above);
        // An unchanged row of tiles leaves this at 0, so no rectangle is made taller across it.
        above_count = here_count;
    }
    if (right > left) {
        changes.bounds = {left, top, right - left, bottom - top};
    }
    return changes;
}

// Goes row by row, as the rows of an area narrower than the screen are not adjacent in memory.
void copy_area(const Screen& from, Screen& to, const Rect& area) {
    for (int y = area.y; y < area.bottom(); ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * screen_width + area.x;
        std::memcpy(&to.pixels[start], &from.pixels[start], static_cast<std::size_t>(area.width));
    }
}

} // namespace platform
