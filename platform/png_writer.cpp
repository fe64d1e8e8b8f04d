#include "platform/png_writer.h"

#include <png.h>

#include <vector>

namespace platform {

namespace {

// libpng reports errors through longjmp; keep that inside this function's frame.
bool encode(std::FILE* file, const Screen& screen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(screen_height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[palette_size];
    for (int index = 0; index < palette_size; ++index) {
        colors[index] = {palette[index].red, palette[index].green, palette[index].blue};
    }
    png_set_PLTE(png, info, colors, palette_size);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) {
        rows[y] = const_cast<png_bytep>(&screen.pixels[y * screen_width]);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_png(const Screen& screen, std::FILE* file) {
    return encode(file, screen) && std::fflush(file) == 0;
}

} // namespace platform
