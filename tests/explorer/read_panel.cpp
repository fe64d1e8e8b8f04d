// Reads the explorer panel's text back from a screenshot, cell by cell, by matching the
// program's own font: the panel's text sits on an 8-pixel grid. Input: WIDTH HEIGHT as
// arguments, then WIDTH x HEIGHT bytes on standard input, any non-zero byte a lit pixel. Output:
// one line per cell row, '?' for a cell that holds no glyph, trailing blanks dropped.
#include "platform/font.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read-panel WIDTH HEIGHT < gray-bytes\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
    if (std::fread(pixels.data(), 1, pixels.size(), stdin) != pixels.size()) {
        std::fprintf(stderr, "read-panel: short input\n");
        return 1;
    }
    for (int row = 0; row + 8 <= height; row += 8) {
        std::string line;
        for (int column = 0; column + 8 <= width; column += 8) {
            platform::Glyph cell{};
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (pixels[static_cast<std::size_t>(row + y) * width + column + x] != 0) {
                        cell[y] = static_cast<std::uint8_t>(cell[y] | (0x80 >> x));
                    }
                }
            }
            char found = '?';
            for (int c = 32; c < 127; ++c) {
                if (platform::glyph_for(static_cast<unsigned char>(c)) == cell) {
                    found = static_cast<char>(c);
                    break;
                }
            }
            line += found;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
