// Draws the program's icon with its own figure code: one organism carrying all four marks, drawn
// anew at each size (never enlarged), on a transparent background.
//
//   organisms-icon png SIDE FILE      a SIDE x SIDE PNG
//   organisms-icon svg FILE           the 32-pixel figure's own calls as SVG shapes
//   organisms-icon source SIDE FILE   C++ defining the window icon's palette indices
// Several of these may follow one another on one command line.
#include "organism/organism.h"

#include "platform/call_observer.h"
#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "platform/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::int16_t body_color = 10;
constexpr int smallest_side = 16;
constexpr int largest_side = 256;
constexpr int svg_side = 32;

// The cross reaches size + 3 from the centre, so at any side the figure keeps a pixel of margin.
std::int16_t body_size(int side) {
    return static_cast<std::int16_t>(side / 2 - 4);
}

// The figure at the top left of a cleared screen, its calls seen by `observer` when one is given.
void draw_icon_figure(platform::Context& context, int side, platform::CallObserver* observer) {
    context.observer = observer;
    platform::ContextBinding binding(context);
    platform::cleardevice();
    const auto centre = static_cast<std::int16_t>(side / 2);
    organism figure{};
    figure.initiate(body_color, centre, centre, 0, 0, body_size(side), 1);
    for (std::int16_t h = 0; h < 4; ++h) {
        figure.settrait(h);
    }
    figure.place(centre, centre);
    context.observer = nullptr;
}

// Written beside the target and renamed, so that a failed run leaves no half file behind.
template <typename Write> bool write_whole(const std::string& path, const char* mode, Write write) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), mode);
    if (file == nullptr) {
        return false;
    }
    const bool written = write(file);
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string hex_color(std::int32_t index) {
    const platform::Rgb& rgb = platform::palette[static_cast<std::size_t>(index) & 15];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
    return text;
}

// Turns the figure's calls into shapes on a pixel grid: a pixel's centre is at + 0.5, and the
// later shape covers the earlier, as on the screen. Black is the background, left transparent,
// so the erasing that comes first in `place` gives no shapes.
class SvgShapes : public platform::CallObserver {
  public:
    void on_call(const platform::Call& call) override {
        const auto at = [](std::int32_t value) { return std::to_string(value) + ".5"; };
        if (call.kind == platform::CallKind::setcolor) {
            color_index_ = call.values[0];
            color_ = hex_color(color_index_);
            return;
        }
        const bool putpixel = call.kind == platform::CallKind::putpixel;
        if ((putpixel ? call.values[2] : color_index_) == 0) {
            return;
        }
        switch (call.kind) {
        case platform::CallKind::circle:
            shapes += "  <circle cx=\"" + at(call.values[0]) + "\" cy=\"" + at(call.values[1]) +
                      "\" r=\"" + std::to_string(call.values[2]) + "\" fill=\"none\" stroke=\"" +
                      color_ + "\"/>\n";
            break;
        case platform::CallKind::line:
            shapes += "  <line x1=\"" + at(call.values[0]) + "\" y1=\"" + at(call.values[1]) +
                      "\" x2=\"" + at(call.values[2]) + "\" y2=\"" + at(call.values[3]) +
                      "\" stroke=\"" + color_ + "\" stroke-linecap=\"square\"/>\n";
            break;
        case platform::CallKind::putpixel:
            shapes += "  <rect x=\"" + std::to_string(call.values[0]) + "\" y=\"" +
                      std::to_string(call.values[1]) + "\" width=\"1\" height=\"1\" fill=\"" +
                      hex_color(call.values[2]) + "\"/>\n";
            break;
        default: break;
        }
    }
    std::string shapes;

  private:
    std::int32_t color_index_ = 15;
    std::string color_ = hex_color(15);
};

bool write_svg(platform::Context& context, const std::string& path) {
    SvgShapes shapes;
    draw_icon_figure(context, svg_side, &shapes);
    const std::string side = std::to_string(svg_side);
    const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side +
                             "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side +
                             "\">\n" + shapes.shapes + "</svg>\n";
    return write_whole(path, "w", [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
}

bool write_icon_png(platform::Context& context, int side, const std::string& path) {
    draw_icon_figure(context, side, nullptr);
    platform::PngArea area{0, 0, side, side, 1};
    area.transparent_background = true;
    return write_whole(path, "wb", [&](std::FILE* file) {
        return platform::write_png(context.screen, area, file);
    });
}

bool write_icon_source(platform::Context& context, int side, const std::string& path) {
    draw_icon_figure(context, side, nullptr);
    std::string text =
        "// Drawn at build time by organisms-icon; palette indices, 0 transparent.\n"
        "#include \"platform/window_icon.h\"\n\n"
        "namespace platform {\n\nnamespace {\n\nconstexpr std::uint8_t indices[] = {";
    for (int y = 0; y < side; ++y) {
        text += "\n   ";
        for (int x = 0; x < side; ++x) {
            // Appended piece by piece: GCC 12 at -O3 warns falsely on " " + std::string.
            text += ' ';
            text += std::to_string(context.screen.at(x, y));
            text += ',';
        }
    }
    text += "\n};\n\n} // namespace\n\nconst WindowIcon window_icon{" + std::to_string(side) +
            ", indices};\n\n} // namespace platform\n";
    return write_whole(path, "w", [&](std::FILE* file) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
}

bool valid_side(const char* text, int& side) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < smallest_side || value > largest_side) {
        return false;
    }
    side = static_cast<int>(value);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: organisms-icon {png SIDE FILE | svg FILE | source SIDE FILE}...\n"
                         "  SIDE from 16 to 256\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    platform::HeadlessBackend backend(0);
    platform::Context context;
    context.backend = &backend;
    {
        platform::ContextBinding binding(context);
        std::int16_t driver = 0;
        std::int16_t mode = 0;
        platform::initgraph(&driver, &mode, "");
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::size_t index = 0; index < arguments.size();) {
        const std::string& form = arguments[index];
        const bool sized = form == "png" || form == "source";
        const std::size_t count = sized ? 3 : 2;
        int side = 0;
        if ((!sized && form != "svg") || index + count > arguments.size() ||
            (sized && !valid_side(arguments[index + 1].c_str(), side))) {
            return usage();
        }
        const std::string& path = arguments[index + count - 1];
        const bool written = form == "png"   ? write_icon_png(context, side, path)
                             : form == "svg" ? write_svg(context, path)
                                             : write_icon_source(context, side, path);
        if (!written) {
            std::fprintf(stderr, "organisms-icon: cannot write %s\n", path.c_str());
            return 1;
        }
        index += count;
    }
    return 0;
}
