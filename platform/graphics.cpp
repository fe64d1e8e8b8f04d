/*
 * Turns drawing calls into pixels on the bound context's screen. A drawing call fetches the
 * context through one shared check, reports itself to notify with its arguments as given, then
 * paints through the raster functions if draw_pixels is set. initgraph sets the ready flag that
 * the check reads and closegraph clears it, so drawing belongs between the two.
 */
#include "platform/graphics.h"

#include "platform/context.h"
#include "platform/raster.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

[[noreturn, gnu::cold]] void graphics_not_initialized() {
    std::fprintf(stderr, "%s\n", graphics_error_message);
    std::fflush(stderr);
    // std::exit runs static destructors but does not unwind the stack, so objects local to the
    // callers are not destroyed.
    std::exit(255);
}

// Every drawing call goes through here: a call on a screen that never started ends the program
// the way the graphics library always has, at the first drawing call.
[[gnu::always_inline]] inline Context& drawing_context() {
    Context& context = current_context();
    if (!context.graphics_ready) [[unlikely]] {
        graphics_not_initialized();
    }
    // Set even when draw_pixels is off, and by setcolor too.
    context.screen_changed = true;
    return context;
}

} // namespace

void initgraph(std::int16_t* graphdriver, std::int16_t* graphmode, const char* driver_directory) {
    (void)driver_directory;
    Context& context = current_context();
    notify(context, CallKind::initgraph);
    // With no backend, or one that cannot open its screen, this becomes false and the next drawing
    // call ends the program; the screen and colour are reset either way.
    context.graphics_ready = context.backend != nullptr && context.backend->open_screen();
    fill_screen(context.screen, 0);
    context.current_color = 15;
    context.screen_changed = true;
    if (graphdriver != nullptr) {
        *graphdriver = 0;
    }
    if (graphmode != nullptr) {
        *graphmode = 0;
    }
}

void closegraph() {
    Context& context = current_context();
    notify(context, CallKind::closegraph);
    // A second closegraph in a row is still reported but leaves the backend alone.
    if (context.graphics_ready && context.backend != nullptr) {
        context.backend->close_screen();
    }
    context.graphics_ready = false;
}

void cleardevice() {
    Context& context = drawing_context();
    notify(context, CallKind::cleardevice);
    if (context.draw_pixels) {
        fill_screen(context.screen, 0);
    }
}

void setcolor(std::int16_t color) {
    Context& context = drawing_context();
    notify(context, CallKind::setcolor, color);
    // The low four bits remain, so 17 gives 1 and -1 gives 15; notify got the number unmasked.
    context.current_color = static_cast<std::uint8_t>(color & 15);
}

void circle(std::int16_t x, std::int16_t y, std::int16_t radius) {
    Context& context = drawing_context();
    notify(context, CallKind::circle, x, y, radius);
    if (context.draw_pixels) {
        draw_circle(context.screen, x, y, radius, context.current_color);
    }
}

void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    Context& context = drawing_context();
    notify(context, CallKind::line, x1, y1, x2, y2);
    if (context.draw_pixels) {
        draw_line(context.screen, x1, y1, x2, y2, context.current_color);
    }
}

void putpixel(std::int16_t x, std::int16_t y, std::int16_t color) {
    Context& context = drawing_context();
    notify(context, CallKind::putpixel, x, y, color);
    if (context.draw_pixels) {
        set_pixel(context.screen, x, y, static_cast<std::uint8_t>(color & 15));
    }
}

void rectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
    Context& context = drawing_context();
    notify(context, CallKind::rectangle, left, top, right, bottom);
    if (context.draw_pixels) {
        draw_rectangle(context.screen, left, top, right, bottom, context.current_color);
    }
}

void outtextxy(std::int16_t x, std::int16_t y, const char* text) {
    Context& context = drawing_context();
    // The zeros fill the places where line and rectangle pass their second point, so that the text
    // lands in its own parameter.
    notify(context, CallKind::outtextxy, x, y, 0, 0, text);
    if (context.draw_pixels) {
        draw_text(context.screen, x, y, text, context.current_color);
    }
}

} // namespace platform
