#pragma once

#include "platform/rect.h"

#include <SDL_rect.h>
#include <SDL_surface.h>

#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace platform {

// What a program says when another program destroyed its window.
inline constexpr const char* window_destroyed_words = "the window was destroyed by another program";

// Starts SDL's video on a screen someone can see; false, with nothing printed and SDL's video
// not running, when there is none. SDL's own search ends silently on a driver that shows
// nothing (offscreen, dummy, evdev), and its Wayland probe complains where there is no session,
// so unless the user chose a driver (an empty SDL_VIDEODRIVER is no choice), the visible
// drivers are tried in SDL's order. A driver the user named is used even if it is invisible.
bool start_visible_video();

// Gives the window the programs' icon (a window manager shows it in its title bar and task list).
// Nothing happens when SDL cannot make the icon's surface: the window keeps a generic one.
void set_window_icon(SDL_Window* window);
// Under X11, from now on an X error, the window's destruction or the connection dropping ends
// the program with one line on standard error, "PROGRAM: what happened", and status 1, in
// place of Xlib's own lines; `program` must outlive the window.
void watch_for_lost_screen(SDL_Window* window, const char* program);

// Waits until the display has something for SDL's event queue, a signal arrives, or
// `timeout_ms` passes (negative: no limit); the caller then polls SDL. Under X11 this waits on
// the display's connection itself: SDL's own wait leaves a wake-up request aimed at the window
// behind it, which the X server refuses once the window is gone, and the lost-screen watch
// would take that for a lost display at every quit.
void wait_for_display(int timeout_ms);

// Whether a window manager runs on the display (under X11; elsewhere the compositor is one).
// Without one, nobody acts on a window's requests for full screen.
bool window_manager_running();

// Whether an event says that another program destroyed the watched window.
bool window_destroyed(const SDL_Event& event);

// One line on standard error, "PROGRAM: what", and status 1, closing nothing: the screen is gone,
// and any further request would only fail again.
[[noreturn]] void end_on_lost_screen(const char* what);

// SDL's form of a rectangle, for SDL's calls only.
inline SDL_Rect sdl_rect(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// The address of a pixel of a 32-bit surface.
inline void* pixel_address(SDL_Surface* surface, int x, int y) {
    return static_cast<std::uint8_t*>(surface->pixels) +
           static_cast<std::ptrdiff_t>(y) * surface->pitch + static_cast<std::ptrdiff_t>(x) * 4;
}

} // namespace platform
