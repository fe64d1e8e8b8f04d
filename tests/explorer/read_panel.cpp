// Reads the explorer panel's text back from a screenshot by matching the program's own font,
// wherever the panel is and at whatever size: it finds the whole factor the text is enlarged
// by, the pitch of its rows and the grid it sits on, as the one that matches the most glyphs.
// Input: WIDTH HEIGHT as arguments, then WIDTH x HEIGHT bytes on standard input, any non-zero
// byte a lit pixel. Output: each run of text on a row of the grid, one a line, top to bottom
// and left to right; a run ends at a lit cell that holds no glyph or at two blank cells.
// --metrics prints "glyph G pitch P" instead (the glyph's height and the rows' pitch, in
// screen pixels); --where puts "X Y " (the run's top left on the screen) before each run.
#include "platform/font.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> lit;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               lit[static_cast<std::size_t>(y) * width + x] != 0;
    }
};

using GlyphKey = std::uint64_t;

GlyphKey key_of(const platform::Glyph& glyph) {
    GlyphKey key = 0;
    for (int row = 0; row < platform::glyph_size; ++row) {
        key = key << 8 | glyph[static_cast<std::size_t>(row)];
    }
    return key;
}

struct Grid {
    int scale = 0, pitch = 0, x0 = 0, y0 = 0; // pitch in panel pixels
    long matched = 0;
};

class Reader {
  public:
    explicit Reader(const Image& image) : image_(image) {
        for (int c = 32; c < 127; ++c) {
            glyphs_.emplace(key_of(platform::glyph_for(static_cast<unsigned char>(c))),
                            static_cast<char>(c));
        }
    }

    // The character in the cell whose top left is (x, y), ' ' for a blank one, 0 for a cell
    // with lit pixels that is no glyph (each glyph pixel a whole block of scale x scale).
    char cell(int x, int y, int scale) const {
        platform::Glyph sampled{};
        for (int row = 0; row < platform::glyph_size; ++row) {
            for (int column = 0; column < platform::glyph_size; ++column) {
                if (image_.at(x + column * scale, y + row * scale)) {
                    sampled[static_cast<std::size_t>(row)] |=
                        static_cast<std::uint8_t>(0x80 >> column);
                }
            }
        }
        const auto found = glyphs_.find(key_of(sampled));
        if (found == glyphs_.end()) {
            return 0;
        }
        for (int row = 0; row < platform::glyph_size * scale; ++row) {
            for (int column = 0; column < platform::glyph_size * scale; ++column) {
                const bool bit =
                    ((sampled[static_cast<std::size_t>(row / scale)] << (column / scale)) & 0x80) !=
                    0;
                if (image_.at(x + column, y + row) != bit) {
                    return 0;
                }
            }
        }
        return found->second;
    }

    Grid find_grid() {
        Grid best;
        for (int scale = 1; scale <= 6; ++scale) {
            const int cell_width = platform::glyph_size * scale;
            if (cell_width > image_.width) {
                break;
            }
            fill_row_bits(scale);
            for (int pitch = platform::glyph_size; pitch <= 2 * platform::glyph_size; ++pitch) {
                const int row_height = pitch * scale;
                if (row_height > image_.height) {
                    continue;
                }
                for (int y0 = 0; y0 < row_height; ++y0) {
                    for (int x0 = 0; x0 < cell_width; ++x0) {
                        long matched = 0;
                        for (int y = y0; y + cell_width <= image_.height; y += row_height) {
                            for (int x = x0; x + cell_width <= image_.width; x += cell_width) {
                                const char c = quick(x, y, scale);
                                matched += c != 0 && c != ' ';
                            }
                        }
                        if (matched > best.matched) {
                            best = {scale, pitch, x0, y0, matched};
                        }
                    }
                }
            }
        }
        return best;
    }

  private:
    // Each point's eight pixels to the right, `scale` apart, as a glyph row's bits.
    void fill_row_bits(int scale) {
        row_bits_.assign(image_.lit.size(), 0);
        const int reach = (platform::glyph_size - 1) * scale;
        for (int y = 0; y < image_.height; ++y) {
            for (int x = 0; x + reach < image_.width; ++x) {
                std::uint8_t bits = 0;
                for (int column = 0; column < platform::glyph_size; ++column) {
                    bits = static_cast<std::uint8_t>(bits << 1 | image_.at(x + column * scale, y));
                }
                row_bits_[static_cast<std::size_t>(y) * image_.width + x] = bits;
            }
        }
    }

    // A first look, by one pixel per glyph pixel; `cell` checks the whole of it.
    char quick(int x, int y, int scale) const {
        GlyphKey key = 0;
        for (int row = 0; row < platform::glyph_size; ++row) {
            key =
                key << 8 | row_bits_[static_cast<std::size_t>(y + row * scale) * image_.width + x];
        }
        if (key == 0) {
            return ' ';
        }
        const auto found = glyphs_.find(key);
        return found == glyphs_.end() ? 0 : found->second;
    }

    const Image& image_;
    std::unordered_map<GlyphKey, char> glyphs_;
    std::vector<std::uint8_t> row_bits_;
};

} // namespace

int main(int argc, char** argv) {
    bool metrics = false, where = false;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        metrics |= std::strcmp(argv[first], "--metrics") == 0;
        where |= std::strcmp(argv[first], "--where") == 0;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: read-panel [--metrics] [--where] WIDTH HEIGHT < gray-bytes\n");
        return 2;
    }
    Image image;
    image.width = std::atoi(argv[first]);
    image.height = std::atoi(argv[first + 1]);
    image.lit.resize(static_cast<std::size_t>(image.width) * image.height);
    if (std::fread(image.lit.data(), 1, image.lit.size(), stdin) != image.lit.size()) {
        std::fprintf(stderr, "read-panel: short input\n");
        return 1;
    }
    Reader reader(image);
    const Grid grid = reader.find_grid();
    if (grid.matched == 0) {
        std::fprintf(stderr, "read-panel: no text\n");
        return 1;
    }
    if (metrics) {
        std::printf("glyph %d pitch %d\n", platform::glyph_size * grid.scale,
                    grid.pitch * grid.scale);
        return 0;
    }
    const int cell_width = platform::glyph_size * grid.scale;
    const int row_height = grid.pitch * grid.scale;
    for (int y = grid.y0; y + cell_width <= image.height; y += row_height) {
        std::string run;
        int run_x = 0, blanks = 0;
        const auto finish = [&] {
            while (!run.empty() && run.back() == ' ') {
                run.pop_back();
            }
            if (!run.empty()) {
                if (where) {
                    std::printf("%d %d ", run_x, y);
                }
                std::printf("%s\n", run.c_str());
            }
            run.clear();
            blanks = 0;
        };
        for (int x = grid.x0; x + cell_width <= image.width; x += cell_width) {
            const char c = reader.cell(x, y, grid.scale);
            if (c == 0) {
                finish();
            } else if (c == ' ') {
                if (!run.empty() && ++blanks >= 2) {
                    finish();
                } else if (!run.empty()) {
                    run += ' ';
                }
            } else {
                if (run.empty()) {
                    run_x = x;
                }
                run += c;
                blanks = 0;
            }
        }
        finish();
    }
    return 0;
}
