#include "explorer/desktop/window_view.h"

#include "variant/rule_table.h"

#include "explorer/desktop/picture_file.h"
#include "explorer/panel.h"
#include "explorer/pictures_folder.h"

#include "platform/changes.h"
#include "platform/context.h"
#include "platform/sdl_video.h"
#include "platform/user_text.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace explorer {

namespace {

// The panel's text and charts are redrawn at most this often between commands.
constexpr double panel_interval_ms = 100;
constexpr std::uint8_t highlight_red = 255, highlight_green = 255, highlight_blue = 85;

std::uint16_t fresh_seed() {
    std::random_device device;
    return static_cast<std::uint16_t>(device() & 0xFFFFu);
}

// Far more than any seed with its leading zeros; it only bounds what a held key can type.
constexpr std::size_t longest_seed_text = 1000;

// A key as the command table names it (a browser's KeyboardEvent.key), or "" for one it has no
// name for.
std::string key_name(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE: return " ";
    case SDLK_RIGHT: return "ArrowRight";
    case SDLK_LEFT: return "ArrowLeft";
    case SDLK_HOME: return "Home";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "Enter";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_KP_MINUS: return "-";
    case SDLK_KP_PLUS: return "+";
    case SDLK_KP_PERIOD: return ".";
    case SDLK_KP_0: return "0";
    default: break;
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return std::string(1, static_cast<char>('1' + (key - SDLK_KP_1)));
    }
    if (key > ' ' && key < 0x7f) {
        return std::string(1, static_cast<char>(key));
    }
    return "";
}

std::uint32_t* pixel_row(SDL_Surface* surface, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<char*>(surface->pixels) +
                                            y * surface->pitch);
}

} // namespace

WindowView::WindowView(Model& model, Pacing& pacing, const rules& variant)
    : model_(model), pacing_(pacing), variant_(variant) {}

WindowView::~WindowView() {
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_Quit();
}

std::string WindowView::open() {
    if (!platform::start_visible_video()) {
        return "cannot open a window: no display";
    }
    // The window surface is drawn by the program itself: no renderer is needed.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The largest whole factor that fits the work area (the screen less the desktop's own
    // panels) with the panel; a smaller screen gets a window of the work area, laid out to it.
    int width = platform::screen_width + panel_column_width;
    int height = platform::screen_height;
    SDL_Rect work{};
    SDL_DisplayMode desktop{};
    if (SDL_GetDisplayUsableBounds(0, &work) != 0 || work.w <= 0 || work.h <= 0) {
        work = {0, 0, 0, 0};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            work.w = desktop.w;
            work.h = desktop.h;
        }
    }
    if (work.w > 0 && work.h > 0) {
        if (const auto size = opening_size(work.w, work.h, variant_rows(&variant_))) {
            width = size->width;
            height = size->height;
        } else {
            width = work.w;
            height = work.h;
        }
    }
    window_ = SDL_CreateWindow("organisms explorer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window_ == nullptr) {
        return std::string("cannot open a window: ") + SDL_GetError();
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    platform::set_window_icon(window_);
    platform::watch_for_lost_screen(window_, "organisms-explorer");
    return {};
}

void WindowView::set_seed(std::uint16_t seed) {
    seed_ = seed;
    const std::string variant = variant::describe_rules(variant_);
    const std::string title = "organisms explorer - seed " + std::to_string(seed) +
                              (variant.empty() ? std::string() : " - variant: " + variant);
    SDL_SetWindowTitle(window_, title.c_str());
    panel_dirty_ = true;
}

// Flat out, the backend reads it only every so many frames.
double WindowView::now_ms() {
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// The panel keeps whole pixels for its text, beside the picture or below it as fits best;
// the picture takes the rest.
WindowLayout WindowView::layout_for(int width, int height) const {
    return window_layout(width, height, variant_rows(&variant_));
}

void WindowView::present(const platform::Screen& screen) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return;
    }
    if (surface != last_surface_ || whole_dirty_ || !scaler_) {
        last_surface_ = surface;
        layout_ = layout_for(surface->w, surface->h);
        for (int index = 0; index < platform::palette_size; ++index) {
            const platform::Rgb& rgb = platform::palette[static_cast<std::size_t>(index)];
            colours_[index] = SDL_MapRGB(surface->format, rgb.red, rgb.green, rgb.blue);
        }
        scaler_.emplace(std::max(0, layout_.picture_area.width),
                        std::max(0, layout_.picture_area.height), colours_);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        whole_dirty_ = true;
        panel_dirty_ = true;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    const platform::Rect& destination = scaler_->scaling().destination;
    targets_.clear();
    if (!destination.empty()) {
        if (whole_dirty_) {
            draw_picture(screen, destination, surface);
        } else {
            for (const platform::Rect& changed : changed_areas(screen)) {
                draw_picture(screen, scaler_->reach(changed), surface);
            }
        }
        draw_highlight(surface);
    }
    shown_ = screen;
    const double now = now_ms();
    // Paused, this may be the last present for a while: the panel must be current.
    const bool panel =
        panel_dirty_ || pacing_.paused() || now - panel_drawn_ms_ >= panel_interval_ms;
    platform::Rect panel_sent;
    if (panel) {
        panel_sent = draw_panel_blocks(surface, whole_dirty_);
        panel_drawn_ms_ = now;
        panel_dirty_ = false;
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (whole_dirty_) {
        SDL_UpdateWindowSurface(window_);
        whole_dirty_ = false;
        return;
    }
    if (!panel_sent.empty()) {
        targets_.push_back(platform::sdl_rect(panel_sent));
    }
    if (!targets_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, targets_.data(), static_cast<int>(targets_.size()));
    }
}

// Scales `target` (in the picture's place) from the screen and notes it to be sent.
void WindowView::draw_picture(const platform::Screen& screen, const platform::Rect& target,
                              SDL_Surface* surface) {
    if (target.empty()) {
        return;
    }
    const platform::Rect& area = layout_.picture_area;
    scaler_->draw(screen, target,
                  platform::pixel_address(surface, area.x + target.x, area.y + target.y),
                  surface->pitch);
    targets_.push_back(
        platform::sdl_rect({area.x + target.x, area.y + target.y, target.width, target.height}));
}

// The tiles of the picture that differ from what the window shows, with the highlight's old
// and new places: only those are scaled and sent. Flat out, a showing comes after thousands of
// frames, and the tiles of the figures' old and new places are a small part of the bounds that
// hold them all.
const std::vector<platform::Rect>& WindowView::changed_areas(const platform::Screen& screen) {
    // Tiles of 16 x 8 pixels, a run directly below one like it joining it, as the program's
    // window takes them.
    constexpr platform::Tiling tiling{16, 8, 0, true};
    const platform::Rect whole{0, 0, platform::screen_width, platform::screen_height};
    changed_ = platform::find_changes(shown_, screen, tiling).rects;
    // The ring is drawn outside the organism's circle, by up to a few picture pixels.
    const lineage::Life* life = model_.inspected();
    const organism* o = life != nullptr ? model_.record(*life) : nullptr;
    std::optional<platform::Rect> ring;
    if (o != nullptr) {
        const int reach = std::max<int>(o->size, 0) + 7;
        ring = platform::Rect{o->x - reach, o->y - reach, 2 * reach + 1, 2 * reach + 1};
    }
    for (const std::optional<platform::Rect>& box : {highlight_box_, ring}) {
        if (box) {
            if (const platform::Rect inside = platform::intersect(*box, whole); !inside.empty()) {
                changed_.push_back(inside);
            }
        }
    }
    highlight_box_ = ring;
    return changed_;
}

// A ring around the inspected organism, drawn on the window only, never on the picture's screen.
void WindowView::draw_highlight(SDL_Surface* surface) {
    const lineage::Life* life = model_.inspected();
    const organism* o = life != nullptr ? model_.record(*life) : nullptr;
    if (o == nullptr) {
        return;
    }
    const platform::Rect& area = layout_.picture_area;
    const platform::Rect& destination = scaler_->scaling().destination;
    const double scale_x = static_cast<double>(destination.width) / platform::screen_width;
    const double scale_y = static_cast<double>(destination.height) / platform::screen_height;
    const double centre_x = area.x + destination.x + (o->x + 0.5) * scale_x;
    const double centre_y = area.y + destination.y + (o->y + 0.5) * scale_y;
    const double radius = (std::max<int>(o->size, 0) + 4) * scale_x;
    const std::uint32_t colour =
        SDL_MapRGB(surface->format, highlight_red, highlight_green, highlight_blue);
    const int left = area.x + destination.x;
    const int top = area.y + destination.y;
    const int steps = std::max(32, static_cast<int>(radius * 8));
    for (int step = 0; step < steps; ++step) {
        // Dashed, so that the organism's own circle stays visible under it.
        if ((step * 16 / steps) % 2 == 1) {
            continue;
        }
        const double angle = 2 * M_PI * step / steps;
        for (double ring = 0; ring < std::max(1.0, scale_x); ring += 1) {
            const int x = static_cast<int>(centre_x + (radius + ring) * std::cos(angle));
            const int y = static_cast<int>(centre_y + (radius + ring) * std::sin(angle));
            if (x >= left && x < left + destination.width && y >= top &&
                y < top + destination.height) {
                pixel_row(surface, y)[x] = colour;
            }
        }
    }
}

platform::Rect WindowView::draw_panel_blocks(SDL_Surface* surface, bool whole) {
    PanelState state;
    state.model = &model_;
    state.pacing = &pacing_;
    state.moments = moments_;
    state.seed = seed_;
    state.seed_field = seed_field_;
    state.seed_text = seed_text_;
    state.message = message_;
    state.variant = &variant_;
    state.tree_shown = tree_shown_;
    state.tree = &tree_picture_;
    draw_panel(panel_, state, layout_.flow);
    // Only the rows that differ from what the window shows are enlarged and sent: between two
    // drawings most of the panel stays as it was.
    const int scale = layout_.scale;
    const platform::Rect& place = layout_.panel;
    const int width = std::min(place.width, surface->w - place.x);
    const int height = std::min(place.height, surface->h - place.y);
    int first = height, end = 0;
    for (int source_y = 0; source_y * scale < height; ++source_y) {
        const std::uint8_t* now = &panel_.screen.pixels[source_y * platform::screen_width];
        const std::uint8_t* was = &panel_shown_.pixels[source_y * platform::screen_width];
        const int source_width = std::min(platform::screen_width, (width + scale - 1) / scale);
        if (width <= 0 || (!whole && std::memcmp(now, was, source_width) == 0)) {
            continue;
        }
        const int y = source_y * scale;
        std::uint32_t* row = pixel_row(surface, place.y + y) + place.x;
        for (int x = 0; x < width; ++x) {
            row[x] = colours_[now[x / scale] & 15];
        }
        const int rows = std::min(scale, height - y);
        for (int copy = 1; copy < rows; ++copy) {
            std::memcpy(pixel_row(surface, place.y + y + copy) + place.x, row,
                        static_cast<std::size_t>(width) * sizeof *row);
        }
        first = std::min(first, y);
        end = y + rows;
    }
    panel_shown_ = panel_.screen;
    return first < end ? platform::Rect{place.x, place.y + first, width, end - first}
                       : platform::Rect{};
}

bool WindowView::handle_input(double timeout_ms) {
    bool redraw = false;
    SDL_Event event;
    bool got = SDL_PollEvent(&event) == 1;
    // Waited for, not polled: paused, nothing wakes the program until something happens.
    const double until = now_ms() + timeout_ms;
    while (!got && timeout_ms != 0) {
        int wait_ms = -1;
        if (timeout_ms > 0) {
            const double left = until - now_ms();
            if (left <= 0) {
                break;
            }
            wait_ms = static_cast<int>(std::ceil(left));
        }
        platform::wait_for_display(wait_ms);
        got = SDL_PollEvent(&event) == 1;
    }
    while (got) {
        redraw |= handle_event(event);
        got = SDL_PollEvent(&event) == 1;
    }
    if (redraw) {
        panel_dirty_ = true;
    }
    return redraw;
}

bool WindowView::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: pacing_.quit(); return true;
    case SDL_SYSWMEVENT:
        if (platform::window_destroyed(event)) {
            platform::end_on_lost_screen(platform::window_destroyed_words);
        }
        return false;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
            whole_dirty_ = true;
            return true;
        }
        return false;
    case SDL_KEYDOWN: return handle_key(event);
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            click(event.button.x, event.button.y);
            return true;
        }
        return false;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            dragging_timeline_ = false;
        }
        return false;
    case SDL_MOUSEMOTION:
        // A drag begun on the timeline follows the pointer along it, past its ends too.
        if (dragging_timeline_ && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
            for (const PanelFlow::Place& place : layout_.flow.places) {
                if (place.part != PanelPart::timeline || moments_ == nullptr) {
                    continue;
                }
                const int scale = layout_.scale;
                const int x = std::clamp((event.motion.x - layout_.panel.x) / scale - place.area.x,
                                         timeline_left, timeline_left + timeline_width - 1);
                if (const std::optional<std::int64_t> frame =
                        timeline_frame_at(x, timeline_top, moments_->furthest())) {
                    seek(*frame);
                }
            }
            return true;
        }
        return false;
    default: return false;
    }
}

bool WindowView::handle_key(const SDL_Event& event) {
    const std::string key = key_name(event.key.keysym.sym);
    if (seed_field_) {
        return handle_field_key(key);
    }
    if (event.key.repeat == 0 && key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        // A digit opens the seed field with itself.
        seed_field_ = true;
        seed_text_ = key;
        message_.clear();
        return true;
    }
    const Command* command = command_for_key(key, false);
    // Holding a step or speed key repeats it; the others act once per press.
    if (command == nullptr || (event.key.repeat != 0 && !command->repeats)) {
        return false;
    }
    act(*command);
    return true;
}

bool WindowView::handle_field_key(const std::string& key) {
    if (key == "Escape") {
        seed_field_ = false;
        seed_text_.clear();
        message_.clear();
    } else if (key == "Enter") {
        commit_seed_field();
    } else if (key == "Backspace") {
        if (!seed_text_.empty()) {
            seed_text_.pop_back();
        }
    } else if (key.size() == 1 && seed_text_.size() < longest_seed_text) {
        seed_text_ += key;
    } else {
        return false;
    }
    return true;
}

void WindowView::commit_seed_field() {
    if (seed_text_.empty()) {
        message_ = "TYPE A SEED, THEN ENTER";
        return;
    }
    const std::optional<std::uint16_t> seed = platform::parse_seed(seed_text_);
    if (seed) {
        pacing_.new_run(*seed);
        message_.clear();
    } else {
        std::fprintf(stderr, "organisms-explorer: seed field: %s\n",
                     platform::seed_refusal(seed_text_).c_str());
        const std::string shown = seed_text_.size() <= panel_text_columns - 12
                                      ? seed_text_
                                      : seed_text_.substr(0, panel_text_columns - 14) + "..";
        message_ = "NOT A SEED: " + shown + "\nA SEED IS A WHOLE NUMBER, 0 TO 65535";
    }
    seed_field_ = false;
    seed_text_.clear();
}

void WindowView::act(const Command& command) {
    if (command.on_pacing != nullptr) {
        command.on_pacing(pacing_);
        return;
    }
    switch (command.id) {
    case CommandId::new_run: pacing_.new_run(fresh_seed()); break;
    case CommandId::save: save_picture(); break;
    case CommandId::tree: tree_shown_ = !tree_shown_; break;
    case CommandId::back: seek(model_.frame() - 1); break;
    case CommandId::home: seek(model_.lineage().contest_first_frame()); break;
    case CommandId::copy_link: print_moment(); break;
    case CommandId::birth:
        if (const lineage::Life* inspected = model_.inspected()) {
            seek(inspected->born_frame);
        }
        break;
    case CommandId::run_seed:
        // The button opens the field; with something typed, it runs it.
        if (seed_field_) {
            commit_seed_field();
        } else {
            seed_field_ = true;
            message_.clear();
        }
        break;
    case CommandId::full_screen: toggle_full_screen(); break;
    default: break;
    }
}

// A window manager makes a window full screen when asked; with none, nobody would, so the
// window itself becomes a borderless one over the whole screen, and goes back to where it was.
void WindowView::toggle_full_screen() {
    if (borderless_full_) {
        borderless_full_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    } else if (!platform::window_manager_running()) {
        SDL_Rect screen{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) {
            return;
        }
        borderless_full_ = true;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        SDL_RaiseWindow(window_);
    } else {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    whole_dirty_ = true;
}

void WindowView::click(int x, int y) {
    const platform::Rect& area = layout_.picture_area;
    if (scaler_) {
        const platform::Rect& d = scaler_->scaling().destination;
        const int left = area.x + d.x;
        const int top = area.y + d.y;
        if (x >= left && x < left + d.width && y >= top && y < top + d.height) {
            model_.inspect_at((x - left) * platform::screen_width / d.width,
                              (y - top) * platform::screen_height / d.height);
            return;
        }
    }
    const std::optional<PartPoint> point = part_under(x, y);
    if (!point) {
        return;
    }
    switch (point->part) {
    case PanelPart::timeline:
        if (moments_ != nullptr) {
            if (const std::optional<std::int64_t> frame =
                    timeline_frame_at(point->x, point->y, moments_->furthest())) {
                dragging_timeline_ = true;
                seek(*frame);
            }
        }
        break;
    case PanelPart::views:
        if (tree_shown_) {
            const auto node = panel_tree_node_at(point->x, point->y, model_.tree(),
                                                 tree_picture_.layout.of(model_.tree()));
            if (node) {
                model_.inspect_id(*node);
            }
        }
        break;
    case PanelPart::buttons:
        if (const std::optional<CommandId> button =
                panel_button_at(point->x, point->y, pacing_.in_survivor_screen())) {
            for (const Command& command : commands()) {
                if (command.id == *button) {
                    act(command);
                }
            }
        }
        break;
    default: break;
    }
}

std::optional<PartPoint> WindowView::part_under(int x, int y) const {
    const platform::Rect& panel = layout_.panel;
    if (x < panel.x || x >= panel.right() || y < panel.y || y >= panel.bottom()) {
        return std::nullopt;
    }
    return panel_part_at(layout_.flow, (x - panel.x) / layout_.scale,
                         (y - panel.y) / layout_.scale);
}

// Frames before the first are the run's start, which shows nothing yet.
void WindowView::seek(std::int64_t frame) {
    if (moments_ != nullptr) {
        pacing_.seek(std::max<std::int64_t>(frame, 1));
    }
}

// The moment as a link to the explorer's page and as this program's command, the run's rules
// included; the command is also put on the clipboard.
void WindowView::print_moment() {
    const MomentLink link = moment_link(seed_, model_.frame(), variant_);
    const std::string command = "organisms-explorer " + link.arguments;
    std::printf("explorer.html%s\n%s\n", link.query.c_str(), command.c_str());
    std::fflush(stdout);
    SDL_SetClipboardText(command.c_str());
    message_ = "LINK AND COMMAND PRINTED";
}

void WindowView::save_picture() {
    const std::string stem =
        picture_stem(seed_, model_.frame(), pacing_.in_survivor_screen(), variant_);
    const SavedPicture saved =
        save_picture_file(platform::current_context().screen, saved_pictures_folder(), stem);
    if (saved.error.empty()) {
        message_ = "SAVED " + saved.path;
        std::printf("saved %s\n", saved.path.c_str());
        std::fflush(stdout);
    } else {
        // The reason on a line of its own, under what could not be done.
        const std::size_t reason = saved.error.rfind(": ");
        message_ = "NOT SAVED: " +
                   (reason == std::string::npos
                        ? saved.error
                        : saved.error.substr(0, reason) + "\n" + saved.error.substr(reason + 2));
        std::fprintf(stderr, "organisms-explorer: %s\n", saved.error.c_str());
    }
}

} // namespace explorer
