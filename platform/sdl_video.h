#pragma once

struct SDL_Window;

namespace platform {

// Starts SDL's video on a screen someone can see; false, with nothing printed and SDL's video
// not running, when there is none. SDL's own search ends silently on a driver that shows
// nothing (offscreen, dummy, evdev), and its Wayland probe complains where there is no session,
// so unless the user chose a driver (an empty SDL_VIDEODRIVER is no choice), the visible
// drivers are tried in SDL's order. A driver the user named is used even if it is invisible.
bool start_visible_video();

// Gives the window the programs' icon (a window manager shows it in its title bar and task list).
// Nothing happens when SDL cannot make the icon's surface: the window keeps a generic one.
void set_window_icon(SDL_Window* window);

} // namespace platform
