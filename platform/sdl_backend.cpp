#include "platform/sdl_backend.h"

#include "platform/changes.h"
#include "platform/scaling.h"
#include "platform/sdl_video.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Changes are tracked in tiles of 16 x 8 pixels, a run directly below one like it joining it: a
// moving organism's old and new figures cover a few of them, where whole changed rows would take
// in every organism beside it.
constexpr Tiling window_tiling{16, 8, 0, true};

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

// Drivers whose window surface is their own (an X image, or memory for the invisible ones), not
// a renderer's texture.
bool has_native_surface(const char* driver) {
    for (const char* name : {"x11", "offscreen", "dummy"}) {
        if (SDL_strcasecmp(driver, name) == 0) {
            return true;
        }
    }
    return false;
}

// The window surface's pixels can be written by the scaler directly: 32 bits, 8 to a channel.
bool is_8888(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && SDL_PIXELTYPE(format->format) == SDL_PIXELTYPE_PACKED32 &&
           SDL_PIXELLAYOUT(format->format) == SDL_PACKEDLAYOUT_8888;
}

} // namespace

struct SdlBackend::State {
    bool video_started = false;
    SDL_Window* window = nullptr;
    // The picture goes through a renderer that scales a 640 x 480 texture, or straight into the
    // window's surface (see start_presentation).
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The texture enlarged by a whole factor, for a renderer to scale down smoothly from.
    SDL_Texture* enlarged = nullptr;
    int enlarged_factor = 0;
    // The screen in colours (XRGB8888) for the texture, up to date where update_shown reported.
    SDL_Surface* picture = nullptr;
    // What the window shows, as palette indices; not current until the first present.
    Screen shown{};
    bool shown_current = false;
    // Sticky until the program ends: a waiting key is never consumed.
    bool key_pressed = false;
    // The window lost its picture (exposed, resized, renderer reset) and must be drawn whole.
    bool needs_present = false;
    // The window surface last drawn into, the scaler made for its size, and, where the surface's
    // format is not one the scaler writes, a surface of that size that it writes instead.
    SDL_Surface* last_surface = nullptr;
    int last_surface_width = 0;
    int last_surface_height = 0;
    std::optional<PictureScaler> scaler;
    SDL_Surface* staging = nullptr;
    // Where the last update of `shown` changed it, and where that reaches in the window.
    Changes changed;
    std::vector<SDL_Rect> targets;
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
    const bool native_surface = has_native_surface(SDL_GetCurrentVideoDriver());
    if (native_surface) {
        // A plain X image in shared memory, not one drawn through OpenGL (see
        // start_presentation); SDL_FRAMEBUFFER_ACCELERATION in the environment still wins.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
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
    if (state_->window == nullptr || !start_presentation(native_surface)) {
        close_screen();
        return false;
    }
    // After the renderer: an OpenGL one makes SDL create the window again.
    watch_for_lost_screen(state_->window, "organisms");
    set_window_icon(state_->window);
    // The program never reads the mouse; a pointer over the picture would only hide part of it.
    SDL_ShowCursor(SDL_DISABLE);
    state_->shown_current = false;
    state_->key_pressed = false;
    state_->needs_present = true;
    return true;
}

// The cheapest way to show the picture where the program runs, with nothing for the user to set.
// Under X11 that is the window surface: a shared-memory image into which only the changed areas
// are scaled, and of which only those are sent, a few small rectangles a frame. A renderer
// redraws and sends the whole window at every present, and on a machine without a GPU SDL's
// default OpenGL one runs on Mesa's software rasteriser (llvmpipe), which SDL reports as
// accelerated: twenty to thirty times the CPU and about 90 MiB more. Only GL_RENDERER would tell,
// and loading Mesa to read it leaves most of that memory and its threads behind, so under X11 no
// renderer is tried (nor for SDL's invisible drivers, chosen by the user, which keep the picture
// in memory). Where there is no native surface (Wayland, KMS/DRM) SDL's own choice of
// renderer is used, the GPU's where there is one; a software renderer there is replaced by the
// window surface as well. SDL_RENDER_DRIVER, when set, is honoured. No PRESENTVSYNC: frames are
// paced by the timed wait, and a vsync wait could run past its deadline.
bool SdlBackend::start_presentation(bool native_surface) {
    const char* requested = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool chosen = requested != nullptr && requested[0] != '\0';
    if (chosen ? SDL_strcasecmp(requested, "software") == 0 : native_surface) {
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
    state_->picture =
        SDL_CreateRGBSurfaceWithFormat(0, screen_width, screen_height, 32, SDL_PIXELFORMAT_RGB888);
    return state_->picture != nullptr && create_textures();
}

// The 640 x 480 texture the renderer scales; made again when the renderer loses its textures.
// The enlarged one is made when first needed.
bool SdlBackend::create_textures() {
    if (state_->texture != nullptr) {
        SDL_DestroyTexture(state_->texture);
    }
    if (state_->enlarged != nullptr) {
        SDL_DestroyTexture(state_->enlarged);
        state_->enlarged = nullptr;
        state_->enlarged_factor = 0;
    }
    state_->texture = SDL_CreateTexture(state_->renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
    if (state_->texture == nullptr) {
        return false;
    }
    SDL_SetTextureBlendMode(state_->texture, SDL_BLENDMODE_NONE);
    state_->shown_current = false;
    return true;
}

void SdlBackend::close_screen() {
    for (SDL_Texture** texture : {&state_->enlarged, &state_->texture}) {
        if (*texture != nullptr) {
            SDL_DestroyTexture(*texture);
            *texture = nullptr;
        }
    }
    state_->enlarged_factor = 0;
    if (state_->renderer != nullptr) {
        SDL_DestroyRenderer(state_->renderer);
        state_->renderer = nullptr;
    }
    for (SDL_Surface** surface : {&state_->picture, &state_->staging}) {
        if (*surface != nullptr) {
            SDL_FreeSurface(*surface);
            *surface = nullptr;
        }
    }
    state_->scaler.reset();
    state_->last_surface = nullptr;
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

// Brings `shown` up to date with the screen and returns where it changed.
const Changes& SdlBackend::update_shown(const Screen& screen) {
    Changes& changed = state_->changed;
    if (!state_->shown_current) {
        state_->shown = screen;
        state_->shown_current = true;
        changed.rects.assign(1, Rect{0, 0, screen_width, screen_height});
        changed.bounds = changed.rects[0];
        return changed;
    }
    changed = find_changes(state_->shown, screen, window_tiling);
    for (const Rect& rect : changed.rects) {
        copy_area(screen, state_->shown, rect);
    }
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
    for (const Rect& area : update_shown(screen).rects) {
        for (int y = area.y; y < area.bottom(); ++y) {
            const std::uint8_t* source =
                &state_->shown.pixels[static_cast<std::size_t>(y) * screen_width];
            auto* row = reinterpret_cast<std::uint32_t*>(
                static_cast<char*>(state_->picture->pixels) + y * state_->picture->pitch);
            for (int x = area.x; x < area.right(); ++x) {
                row[x] = xrgb_palette[source[x] & 15];
            }
        }
        const SDL_Rect sdl_area = sdl_rect(area);
        SDL_UpdateTexture(state_->texture, &sdl_area,
                          static_cast<char*>(state_->picture->pixels) +
                              area.y * state_->picture->pitch +
                              area.x * static_cast<int>(sizeof(std::uint32_t)),
                          state_->picture->pitch);
    }
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(state_->renderer, &output_width, &output_height);
    const Scaling scaling = picture_scaling(output_width, output_height);
    const Rect& destination = scaling.destination;
    SDL_Texture* shown = smooth_source(scaling);
    const Rect bands[] = {
        {0, 0, output_width, destination.y},
        {0, destination.bottom(), output_width, output_height - destination.bottom()},
        {0, destination.y, destination.x, destination.height},
        {destination.right(), destination.y, output_width - destination.right(),
         destination.height},
    };
    SDL_SetRenderDrawColor(state_->renderer, 0, 0, 0, 255);
    for (const Rect& band : bands) {
        if (!band.empty()) {
            const SDL_Rect sdl_band = sdl_rect(band);
            SDL_RenderFillRect(state_->renderer, &sdl_band);
        }
    }
    const SDL_Rect target = sdl_rect(destination);
    SDL_RenderCopy(state_->renderer, shown, nullptr, &target);
    SDL_RenderPresent(state_->renderer);
}

// What the renderer scales to the destination: the texture by nearest neighbour at a whole
// factor; otherwise smoothly, from the texture enlarged by the scaling's whole factor (made here
// by nearest neighbour), or from the texture itself when it is scaled down. A renderer that
// cannot draw into a texture scales the texture by nearest neighbour.
SDL_Texture* SdlBackend::smooth_source(const Scaling& scaling) {
    SDL_SetTextureScaleMode(state_->texture, SDL_ScaleModeNearest);
    if (!scaling.smooth) {
        return state_->texture;
    }
    if (scaling.whole_factor == 1) {
        SDL_SetTextureScaleMode(state_->texture, SDL_ScaleModeLinear);
        return state_->texture;
    }
    if (state_->enlarged_factor != scaling.whole_factor) {
        if (state_->enlarged != nullptr) {
            SDL_DestroyTexture(state_->enlarged);
        }
        state_->enlarged = SDL_CreateTexture(
            state_->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
            screen_width * scaling.whole_factor, screen_height * scaling.whole_factor);
        state_->enlarged_factor = scaling.whole_factor;
        if (state_->enlarged != nullptr) {
            SDL_SetTextureScaleMode(state_->enlarged, SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(state_->enlarged, SDL_BLENDMODE_NONE);
        }
    }
    if (state_->enlarged == nullptr ||
        SDL_SetRenderTarget(state_->renderer, state_->enlarged) != 0) {
        return state_->texture;
    }
    SDL_RenderCopy(state_->renderer, state_->texture, nullptr, nullptr);
    SDL_SetRenderTarget(state_->renderer, nullptr);
    return state_->enlarged;
}

// The window surface keeps what was drawn into it: only where the changed areas reach is scaled
// into it and sent, unless the window lost its picture or changed size.
void SdlBackend::present_in_surface(const Screen& screen) {
    SDL_Surface* surface = SDL_GetWindowSurface(state_->window);
    if (surface == nullptr) {
        return;
    }
    const bool whole = state_->needs_present || !state_->shown_current ||
                       surface != state_->last_surface || !state_->scaler ||
                       surface->w != state_->last_surface_width ||
                       surface->h != state_->last_surface_height;
    if (whole) {
        prepare_surface(surface);
    }
    const Changes& changed = update_shown(screen);
    // Where the surface's format is not the scaler's own, it draws into `staging`, copied over.
    SDL_Surface* drawn = state_->staging != nullptr ? state_->staging : surface;
    const PictureScaler& scaler = *state_->scaler;
    if (SDL_MUSTLOCK(drawn) && SDL_LockSurface(drawn) != 0) {
        return;
    }
    std::vector<SDL_Rect>& targets = state_->targets;
    targets.clear();
    for (const Rect& area : changed.rects) {
        const Rect target = whole ? scaler.scaling().destination : scaler.reach(area);
        if (!target.empty()) {
            scaler.draw(state_->shown, target, pixel_address(drawn, target.x, target.y),
                        drawn->pitch);
            targets.push_back(sdl_rect(target));
        }
        if (whole) {
            break;
        }
    }
    if (SDL_MUSTLOCK(drawn)) {
        SDL_UnlockSurface(drawn);
    }
    if (drawn != surface) {
        for (const SDL_Rect& target : targets) {
            SDL_Rect copy = target;
            SDL_BlitSurface(drawn, &target, surface, &copy);
        }
    }
    if (whole) {
        SDL_UpdateWindowSurface(state_->window);
    } else if (!targets.empty()) {
        SDL_UpdateWindowSurfaceRects(state_->window, targets.data(),
                                     static_cast<int>(targets.size()));
    }
}

// A new or lost window surface: black all over, a scaler for its size, and the whole picture to
// be drawn.
void SdlBackend::prepare_surface(SDL_Surface* surface) {
    state_->last_surface = surface;
    state_->last_surface_width = surface->w;
    state_->last_surface_height = surface->h;
    state_->shown_current = false;
    if (state_->staging != nullptr) {
        SDL_FreeSurface(state_->staging);
        state_->staging = nullptr;
    }
    if (!is_8888(surface->format)) {
        state_->staging =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    const SDL_PixelFormat* format =
        state_->staging != nullptr ? state_->staging->format : surface->format;
    std::uint32_t colours[palette_size];
    for (int index = 0; index < palette_size; ++index) {
        const Rgb& rgb = palette[static_cast<std::size_t>(index)];
        colours[index] = SDL_MapRGB(format, rgb.red, rgb.green, rgb.blue);
    }
    state_->scaler.emplace(surface->w, surface->h, colours);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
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
            create_textures();
        }
        state_->shown_current = false;
        state_->needs_present = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
        state_->shown_current = false;
        state_->enlarged_factor = 0;
        state_->needs_present = true;
        break;
    case SDL_SYSWMEVENT:
#if defined(SDL_VIDEO_DRIVER_X11)
        if (window_destroyed(event)) {
            end_on_lost_screen(window_destroyed_words);
        }
#endif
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
