#include "platform/sdl_video.h"

#include "platform/screen.h"
#include "platform/window_icon.h"

#include <SDL.h>

#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

// SDL's stand-ins when no real display answers; it falls back to them silently.
bool is_invisible_driver(const char* name) {
    for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
        if (SDL_strcasecmp(name, invisible) == 0) {
            return true;
        }
    }
    return false;
}

// Whether this driver is named in the user's SDL_VIDEODRIVER, a comma-separated list.
bool driver_was_requested(const char* requested, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* item = requested; *item != '\0';) {
        const char* end = std::strchr(item, ',');
        const std::size_t item_length =
            end != nullptr ? static_cast<std::size_t>(end - item) : std::strlen(item);
        if (item_length == length && SDL_strncasecmp(item, name, length) == 0) {
            return true;
        }
        if (end == nullptr) {
            break;
        }
        item = end + 1;
    }
    return false;
}

// Without these the Wayland client library cannot find a compositor, and says so on stderr.
bool wayland_reachable() {
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    return SDL_getenv("WAYLAND_SOCKET") != nullptr || SDL_getenv("XDG_RUNTIME_DIR") != nullptr ||
           (display != nullptr && display[0] == '/');
}

} // namespace

bool start_visible_video() {
    const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (requested != nullptr && requested[0] != '\0') {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr &&
            (!is_invisible_driver(driver) || driver_was_requested(requested, driver))) {
            return true;
        }
        SDL_Quit();
        return false;
    }
    for (int index = 0; index < SDL_GetNumVideoDrivers(); ++index) {
        const char* name = SDL_GetVideoDriver(index);
        if (name == nullptr || is_invisible_driver(name) ||
            (SDL_strcasecmp(name, "wayland") == 0 && !wayland_reachable())) {
            continue;
        }
        // Above the environment: an empty SDL_VIDEODRIVER would otherwise let SDL search on
        // its own and settle on an invisible driver.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE);
        const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (started) {
            return true;
        }
    }
    return false;
}

void set_window_icon(SDL_Window* window) {
    const int side = window_icon.side;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) {
        return;
    }
    auto* row = static_cast<std::uint8_t*>(icon->pixels);
    for (int y = 0; y < side; ++y, row += icon->pitch) {
        for (int x = 0; x < side; ++x) {
            const std::uint8_t index = window_icon.indices[y * side + x];
            const Rgb& rgb = palette[index & 15];
            std::uint8_t* pixel = row + 4 * x;
            pixel[0] = rgb.red;
            pixel[1] = rgb.green;
            pixel[2] = rgb.blue;
            pixel[3] = index == 0 ? 0 : 255;
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace platform
