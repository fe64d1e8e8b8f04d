#include "platform/sdl_video.h"

#include "platform/screen.h"
#include "platform/window_icon.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <poll.h>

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

namespace {

const char* lost_screen_program = "organisms";

#if defined(SDL_VIDEO_DRIVER_X11)
// The window's X id, for telling its errors and its destruction from others'.
Window x11_window = 0;
// The watched window's display, waited on for events.
Display* x11_display = nullptr;

// Any X error ends the program, as it did under Xlib's own handler, but in one line.
int on_x_error(Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        error->resourceid == x11_window) {
        end_on_lost_screen(window_destroyed_words);
    }
    char text[160] = "unknown error";
    XGetErrorText(display, error->error_code, text, sizeof text);
    char line[240];
    std::snprintf(line, sizeof line, "the display refused a request: %s", text);
    end_on_lost_screen(line);
}

int on_x_connection_lost(Display*) {
    end_on_lost_screen("lost the connection to the display");
}
#endif

} // namespace

void end_on_lost_screen(const char* what) {
    std::fprintf(stderr, "%s: %s\n", lost_screen_program, what);
    std::fflush(stderr);
    std::_Exit(1);
}

void watch_for_lost_screen(SDL_Window* window, const char* program) {
    lost_screen_program = program;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        x11_window = info.info.x11.window;
        x11_display = info.info.x11.display;
        XSetErrorHandler(on_x_error);
        XSetIOErrorHandler(on_x_connection_lost);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
#else
    (void)window;
#endif
}

void wait_for_display(int timeout_ms) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11_display != nullptr) {
        // XPending sends what is queued for the server and reads what has arrived: the wait
        // below then covers only what is still to come.
        if (XPending(x11_display) > 0) {
            return;
        }
        pollfd connection{ConnectionNumber(x11_display), POLLIN, 0};
        poll(&connection, 1, timeout_ms < 0 ? -1 : timeout_ms);
        return;
    }
#endif
    if (timeout_ms < 0) {
        SDL_WaitEvent(nullptr);
    } else {
        SDL_WaitEventTimeout(nullptr, timeout_ms);
    }
}

bool window_manager_running() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11_display == nullptr) {
        return true;
    }
    // An EWMH window manager names a window of its own on the root window, and that window
    // names itself back; a window manager that ended may leave the root's property behind.
    const Atom check = XInternAtom(x11_display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto named_window = [&](Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(x11_display, window, check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
            found = *reinterpret_cast<Window*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    };
    const Window manager = named_window(DefaultRootWindow(x11_display));
    if (manager == None) {
        return false;
    }
    // The stale window's BadWindow is an answer here, not a lost display.
    XSync(x11_display, False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window again = named_window(manager);
    XSync(x11_display, False);
    XSetErrorHandler(previous);
    return again == manager;
#else
    return true;
#endif
}

bool window_destroyed(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* message = event.syswm.msg;
    return event.type == SDL_SYSWMEVENT && message != nullptr &&
           message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify &&
           message->msg.x11.event.xdestroywindow.window == x11_window && x11_window != 0;
#else
    (void)event;
    return false;
#endif
}

} // namespace platform
