#pragma once

#include "platform/context.h"

#include <cstdint>

// The graphics calls the simulation draws with, on the screen of the bound context. Every call
// but initgraph and closegraph needs a started screen: without one it writes the graphics error
// to standard error and ends the program with status 255.
namespace platform {

// Starts the 640 x 480, 16-colour screen, blank, current colour 15. The driver and mode are
// written back as 0 (not read by anyone); the driver directory is accepted and not needed.
void initgraph(std::int16_t* graphdriver, std::int16_t* graphmode, const char* driver_directory);

// Ends graphics; the backend closes its screen.
void closegraph();

// The whole screen to colour 0.
void cleardevice();

// The colour of later circle, line, rectangle and outtextxy calls; taken modulo 16.
void setcolor(std::int16_t color);

void circle(std::int16_t x, std::int16_t y, std::int16_t radius);
void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

// One pixel in the given colour; the current colour is left alone.
void putpixel(std::int16_t x, std::int16_t y, std::int16_t color);

void rectangle(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);

// Text in 8 x 8 cells, the first cell's top-left corner at (x, y); transparent.
void outtextxy(std::int16_t x, std::int16_t y, const char* text);

// False when a drawing call would change nothing anyone can see: the screen is started, its
// pixels are skipped and no call observer is attached. A caller may then leave its calls out,
// which also leaves the current colour as it was: every frame sets it before it draws.
[[gnu::always_inline]] inline bool drawing_is_seen() {
    const Context& context = current_context();
    return !context.graphics_ready || context.draw_pixels || context.observer != nullptr;
}

// The context to paint on straight away, standing in for drawing calls, when nobody watches
// them: the screen is started, its pixels are kept and no call observer is attached. Null
// otherwise, and then the calls must be made. Whoever paints must leave current_color as the
// calls would have.
[[gnu::always_inline]] inline Context* unwatched_drawing() {
    Context& context = current_context();
    if (!context.graphics_ready || !context.draw_pixels || context.observer != nullptr) {
        return nullptr;
    }
    context.screen_changed = true;
    return &context;
}

inline constexpr const char* graphics_error_message =
    "BGI Error: Graphics not initialized (use 'initgraph')";

} // namespace platform
