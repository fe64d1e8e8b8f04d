#include "platform/sdl_backend.h"

#include "platform/scaling.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// More separate changed areas than this are merged into the last one; each costs a request to
// the display.
constexpr int max_changed_areas = 16;

// Events are waited for in slices no longer than this, so that even a request SDL does not wake
// the wait for is acted on well within 100 ms.
constexpr int longest_event_wait_ms = 20;

// The picture's pixels are XRGB8888 (SDL_PIXELFORMAT_RGB888): with no alpha channel to blend,
// copying them to the window is a plain blit.
constexpr std::array<std::uint32_t, palette_size> xrgb_palette = [] {
    std::array<std::uint32_t, palette_size> xrgb{};
    for (int index = 0; index < palette_size; ++index) {
        const Rgb& rgb = palette[static_cast<std::size_t>(index)];
        xrgb[static_cast<std::size_t>(index)] =
            (std::uint32_t{rgb.red} << 16) | (std::uint32_t{rgb.green} << 8) | rgb.blue;
    }
    return xrgb;
}();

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

// Starts SDL's video on a screen someone can see; false, with nothing printed, when there is
// none. SDL's own search ends on an invisible driver, and its Wayland probe complains where
// there is no session, so unless the user chose, the visible drivers are tried in SDL's order.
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
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (started) {
            return true;
        }
    }
    return false;
}

// Takes the window off the screen before SDL destroys it. SDL ends full screen first and then
// waits up to 100 ms for a window manager to move and resize the window, which with none (or a
// slow one) holds up the exit; a window that is no longer mapped is let go at once.
void withdraw_window(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        XWithdrawWindow(display, info.info.x11.window, DefaultScreen(display));
        XSync(display, False);
    }
#else
    (void)window;
#endif
}

// Shift, Ctrl, Alt, GUI and the lock keys pressed alone: on the original machine these only
// change the keyboard's state and never put a key in its buffer, so they are not a key waiting.
bool is_modifier_key(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: return true;
    default: return false;
    }
}

} // namespace

struct SdlBackend::ChangedAreas {
    SDL_Rect areas[max_changed_areas];
    int count = 0;
};

struct SdlBackend::State {
    bool video_started = false;
    SDL_Window* window = nullptr;
    // The picture goes through a renderer that scales a 640 x 480 texture, or, where that
    // renderer would be SDL's software one, straight into the window's surface.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The screen in colours (XRGB8888), up to date in the rows that update_picture reports.
    SDL_Surface* picture = nullptr;
    // What `picture` shows, as palette indices; not current until the first present.
    Screen shown{};
    bool picture_current = false;
    // Sticky until the program ends: a waiting key is never consumed.
    bool key_pressed = false;
    // The window lost its picture (exposed, resized, renderer reset) and must be drawn whole.
    bool needs_present = false;
    // The window surface last drawn into; SDL makes a new one when the window changes size.
    SDL_Surface* last_surface = nullptr;
};

SdlBackend::SdlBackend() : state_(std::make_unique<State>()) {}

SdlBackend::~SdlBackend() {
    close_screen();
}

bool SdlBackend::open_screen() {
    if (!start_visible_video()) {
        return false;
    }
    state_->video_started = true;
    // Created at the desktop's size as well: with no window manager to honour the full-screen
    // request, X leaves the window at the size it was created with.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        desktop.w = screen_width;
        desktop.h = screen_height;
    }
    state_->window = SDL_CreateWindow("organisms", SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                      SDL_WINDOWPOS_CENTERED_DISPLAY(0), desktop.w, desktop.h,
                                      SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS);
    state_->picture =
        SDL_CreateRGBSurfaceWithFormat(0, screen_width, screen_height, 32, SDL_PIXELFORMAT_RGB888);
    if (state_->window == nullptr || state_->picture == nullptr || !start_renderer()) {
        close_screen();
        return false;
    }
    // The program never reads the mouse; a pointer over the picture would only hide part of it.
    SDL_ShowCursor(SDL_DISABLE);
    state_->picture_current = false;
    state_->key_pressed = false;
    state_->needs_present = true;
    return true;
}

// SDL picks the renderer and honours SDL_RENDER_DRIVER. No PRESENTVSYNC: frames are paced by
// the timed wait, and a vsync wait could run past its deadline. SDL's software renderer would
// redraw and send the whole window at every present; drawing into the window surface instead
// sends only the rows that changed, so that renderer is not kept.
bool SdlBackend::start_renderer() {
    const char* requested = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (requested != nullptr && SDL_strcasecmp(requested, "software") == 0) {
        return SDL_GetWindowSurface(state_->window) != nullptr;
    }
    state_->renderer = SDL_CreateRenderer(state_->window, -1, 0);
    SDL_RendererInfo info{};
    if (state_->renderer == nullptr || SDL_GetRendererInfo(state_->renderer, &info) != 0 ||
        SDL_strcasecmp(info.name, "software") == 0) {
        if (state_->renderer != nullptr) {
            SDL_DestroyRenderer(state_->renderer);
            state_->renderer = nullptr;
        }
        return SDL_GetWindowSurface(state_->window) != nullptr;
    }
    return create_texture();
}

// The 640 x 480 texture the renderer scales; made again when the renderer loses its textures.
bool SdlBackend::create_texture() {
    if (state_->texture != nullptr) {
        SDL_DestroyTexture(state_->texture);
    }
    state_->texture = SDL_CreateTexture(state_->renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
    if (state_->texture == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(state_->texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(state_->texture, SDL_BLENDMODE_NONE);
    state_->picture_current = false;
    return true;
}

void SdlBackend::close_screen() {
    if (state_->texture != nullptr) {
        SDL_DestroyTexture(state_->texture);
        state_->texture = nullptr;
    }
    if (state_->renderer != nullptr) {
        SDL_DestroyRenderer(state_->renderer);
        state_->renderer = nullptr;
    }
    if (state_->picture != nullptr) {
        SDL_FreeSurface(state_->picture);
        state_->picture = nullptr;
    }
    if (state_->window != nullptr) {
        withdraw_window(state_->window);
        SDL_DestroyWindow(state_->window);
        state_->window = nullptr;
    }
    if (state_->video_started) {
        SDL_Quit();
        state_->video_started = false;
    }
}

// Brings `picture` up to date with the screen and returns where it changed: runs of changed
// rows, each with the columns that changed in it. From one frame to the next only the
// organisms' surroundings change.
SdlBackend::ChangedAreas SdlBackend::update_picture(const Screen& screen) {
    ChangedAreas changed;
    bool in_run = false;
    for (int y = 0; y < screen_height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * screen_width;
        const std::uint8_t* source = &screen.pixels[start];
        std::uint8_t* shown = &state_->shown.pixels[start];
        int left = 0;
        int right = screen_width - 1;
        if (state_->picture_current) {
            while (left < screen_width && source[left] == shown[left]) {
                ++left;
            }
            if (left == screen_width) {
                in_run = false;
                continue;
            }
            while (source[right] == shown[right]) {
                --right;
            }
        }
        std::memcpy(shown + left, source + left, static_cast<std::size_t>(right - left + 1));
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(state_->picture->pixels) +
                                                     y * state_->picture->pitch);
        for (int x = left; x <= right; ++x) {
            row[x] = xrgb_palette[source[x] & 15];
        }
        // A new run, unless this row continues one or there is no room left: then the last
        // area grows to take it.
        if (!in_run && changed.count < max_changed_areas) {
            changed.areas[changed.count++] = SDL_Rect{left, y, right - left + 1, 1};
        } else {
            SDL_Rect& area = changed.areas[changed.count - 1];
            const int area_right = std::max(area.x + area.w, right + 1);
            area.x = std::min(area.x, left);
            area.w = area_right - area.x;
            area.h = y - area.y + 1;
        }
        in_run = true;
    }
    state_->picture_current = true;
    return changed;
}

void SdlBackend::present(const Screen& screen) {
    if (state_->texture != nullptr) {
        present_with_renderer(screen);
    } else if (state_->renderer == nullptr) {
        present_in_surface(screen);
    }
    state_->needs_present = false;
}

// The renderer keeps nothing from one present to the next, so every pixel is drawn each time:
// black bands around the picture, and the picture scaled by the renderer.
void SdlBackend::present_with_renderer(const Screen& screen) {
    const ChangedAreas changed = update_picture(screen);
    for (int index = 0; index < changed.count; ++index) {
        const SDL_Rect& area = changed.areas[index];
        SDL_UpdateTexture(state_->texture, &area,
                          static_cast<char*>(state_->picture->pixels) +
                              area.y * state_->picture->pitch +
                              area.x * static_cast<int>(sizeof(std::uint32_t)),
                          state_->picture->pitch);
    }
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(state_->renderer, &output_width, &output_height);
    const Rectangle destination = picture_destination(output_width, output_height);
    const int right = destination.x + destination.width;
    const int bottom = destination.y + destination.height;
    const SDL_Rect bands[] = {
        {0, 0, output_width, destination.y},
        {0, bottom, output_width, output_height - bottom},
        {0, destination.y, destination.x, destination.height},
        {right, destination.y, output_width - right, destination.height},
    };
    SDL_SetRenderDrawColor(state_->renderer, 0, 0, 0, 255);
    for (const SDL_Rect& band : bands) {
        if (band.w > 0 && band.h > 0) {
            SDL_RenderFillRect(state_->renderer, &band);
        }
    }
    const SDL_Rect target{destination.x, destination.y, destination.width, destination.height};
    SDL_RenderCopy(state_->renderer, state_->texture, nullptr, &target);
    SDL_RenderPresent(state_->renderer);
}

// The window surface keeps what was drawn into it: only the changed rows are scaled into it and
// sent, unless the window lost its picture or changed size.
void SdlBackend::present_in_surface(const Screen& screen) {
    SDL_Surface* surface = SDL_GetWindowSurface(state_->window);
    if (surface == nullptr) {
        return;
    }
    const Rectangle destination = picture_destination(surface->w, surface->h);
    const int factor = destination.width / screen_width;
    const bool whole = state_->needs_present || !state_->picture_current ||
                       surface != state_->last_surface || factor < 1;
    state_->last_surface = surface;
    const ChangedAreas changed = update_picture(screen);
    if (whole) {
        SDL_Rect target{destination.x, destination.y, destination.width, destination.height};
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_BlitScaled(state_->picture, nullptr, surface, &target);
        SDL_UpdateWindowSurface(state_->window);
        return;
    }
    SDL_Rect targets[max_changed_areas];
    for (int index = 0; index < changed.count; ++index) {
        SDL_Rect area = changed.areas[index];
        targets[index] = SDL_Rect{destination.x + area.x * factor, destination.y + area.y * factor,
                                  area.w * factor, area.h * factor};
        SDL_BlitScaled(state_->picture, &area, surface, &targets[index]);
    }
    if (changed.count > 0) {
        SDL_UpdateWindowSurfaceRects(state_->window, targets, changed.count);
    }
}

void SdlBackend::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: end_program(); break;
    case SDL_KEYDOWN:
        if (!is_modifier_key(event.key.keysym.sym)) {
            state_->key_pressed = true;
        }
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: end_program(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: state_->needs_present = true; break;
        default: break;
        }
        break;
    case SDL_RENDER_DEVICE_RESET:
        if (state_->renderer != nullptr) {
            create_texture();
        }
        state_->picture_current = false;
        state_->needs_present = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
        state_->picture_current = false;
        state_->needs_present = true;
        break;
    default: break;
    }
}

// A close request or SIGINT/SIGTERM (which SDL turns into SDL_QUIT) is not a key: the program
// ends at once from wherever it waits, with the screen closed and a clean status.
void SdlBackend::end_program() {
    close_screen();
    std::exit(0);
}

void SdlBackend::wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    if (state_->window == nullptr) {
        std::this_thread::sleep_until(deadline);
        return;
    }
    if (screen_changed || state_->needs_present) {
        present(screen);
    }
    for (Clock::time_point now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        if (remaining < std::chrono::milliseconds(1)) {
            // SDL waits in whole milliseconds; the last fraction is slept precisely.
            std::this_thread::sleep_until(deadline);
            break;
        }
        const int slice = static_cast<int>(
            std::min<std::int64_t>(remaining.count() / 1000, longest_event_wait_ms));
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, slice) == 1) {
            handle_event(event);
            if (state_->needs_present) {
                present(screen);
            }
        }
    }
}

bool SdlBackend::key_waiting() {
    if (state_->window != nullptr) {
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            handle_event(event);
        }
    }
    return state_->key_pressed;
}

std::int64_t SdlBackend::seconds_now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace platform
