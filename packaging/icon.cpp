// Draws the program's icon with its own figure code: one organism carrying all four marks on the
// black of its screen, written as square PNGs whose sides are whole multiples of the figure's.
//
//   organisms-icon SIDE FILE [SIDE FILE ...]
#include "organism/organism.h"

#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int figure_side = 32;
constexpr std::int16_t centre = 16;
constexpr std::int16_t body_size = 12; // the cross reaches size + 3 from the centre: 1 to 31
constexpr std::int16_t body_color = 10;

void draw_icon_figure() {
    organism figure{};
    figure.initiate(body_color, centre, centre, 0, 0, body_size, 1);
    for (std::int16_t h = 0; h < 4; ++h) {
        figure.settrait(h);
    }
    figure.place(centre, centre);
}

// Written beside the target and renamed, so that a failed run leaves no half icon behind.
bool write_icon(const platform::Screen& screen, int side, const std::string& path) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const platform::PngArea area{0, 0, figure_side, figure_side, side / figure_side};
    const bool written = platform::write_png(screen, area, file);
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: organisms-icon SIDE FILE [SIDE FILE ...]\n");
        return 2;
    }
    platform::HeadlessBackend backend(0);
    platform::Context context;
    context.backend = &backend;
    platform::ContextBinding binding(context);
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    platform::initgraph(&driver, &mode, "");
    draw_icon_figure();

    for (int index = 1; index + 1 < argc; index += 2) {
        const int side = std::atoi(argv[index]);
        if (side < figure_side || side % figure_side != 0) {
            std::fprintf(stderr, "organisms-icon: side %s is not a multiple of %d\n", argv[index],
                         figure_side);
            return 2;
        }
        if (!write_icon(context.screen, side, argv[index + 1])) {
            std::fprintf(stderr, "organisms-icon: cannot write %s\n", argv[index + 1]);
            return 1;
        }
    }
    return 0;
}
