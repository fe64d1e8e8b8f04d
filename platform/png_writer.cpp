/*
 * Encodes an area of the screen as a paletted PNG, one byte per pixel holding its palette index.
 * The area is checked first; then encode sets up the header, palette and optional chunks and
 * writes the rows one at a time. A libpng error jumps back into encode, which frees its structures
 * and returns false.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <vector>

namespace platform {

namespace {

// libpng reports errors through longjmp; keep that inside this function's frame.
bool encode(std::FILE* file, const Screen& screen, const PngArea& area) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int width = area.width * area.scale;
    const int height = area.height * area.scale;
    // Built before setjmp, so a jump back does not skip its destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(width));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[palette_size];
    for (int index = 0; index < palette_size; ++index) {
        colors[index] = {palette[index].red, palette[index].green, palette[index].blue};
    }
    png_set_PLTE(png, info, colors, palette_size);
    if (area.transparent_background) {
        // The single entry covers index 0; palette entries beyond the list count as opaque.
        png_byte alpha_of_zero[] = {0};
        png_set_tRNS(png, info, alpha_of_zero, 1, nullptr);
    }
    if (area.comment != nullptr && area.comment[0] != '\0') {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>("Comment");
        text.text = const_cast<png_charp>(area.comment);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Integer division repeats pixels: at scale 3, output rows 0 to 2 read area.top and 3 to 5
        // the row below.
        const int screen_y = area.top + y / area.scale;
        for (int x = 0; x < width; ++x) {
            row[x] = screen.at(area.left + x / area.scale, screen_y);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_png(const Screen& screen, std::FILE* file) {
    return write_png(screen, PngArea{}, file);
}

bool write_png(const Screen& screen, const PngArea& area, std::FILE* file) {
    // Subtracting from the screen size, once left and top are known not to be negative, cannot
    // overflow as left + width could; at left 600, widths up to 40 pass.
    const bool on_screen = area.left >= 0 && area.top >= 0 && area.width >= 1 && area.height >= 1 &&
                           area.width <= screen_width - area.left &&
                           area.height <= screen_height - area.top;
    if (!on_screen || area.scale < 1 || area.scale > 64) {
        return false;
    }
    // The flush brings out write errors that buffering would still hide.
    return encode(file, screen, area) && std::fflush(file) == 0;
}

} // namespace platform
