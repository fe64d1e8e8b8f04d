#include "web/explorer_backend.h"

#include "platform/canvas_palette.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// The page side lives in explorer_page.js (Module.explorerUi); these only hand over.
// clang-format off
EM_JS(int, js_next_command, (int* arguments), {
    var command = Module.explorerUi.commands.shift();
    if (!command) {
        return 0;
    }
    for (var i = 0; i < 3; ++i) {
        HEAP32[(arguments >> 2) + i] = command[i + 1] | 0;
    }
    return command[0];
});

// Resolves after `milliseconds`, or at once when a command is queued meanwhile; 0 only gives
// the browser its turn (a message, not a timer, so it is not stretched to 4 ms).
EM_ASYNC_JS(void, js_sleep, (double milliseconds), {
    await new Promise(function(resolve) {
        var ui = Module.explorerUi;
        var timer = 0;
        var done = function() {
            clearTimeout(timer);
            ui.wake = null;
            resolve();
        };
        if (ui.commands.length > 0) {
            done();
            return;
        }
        ui.wake = done;
        if (milliseconds > 0) {
            timer = setTimeout(done, milliseconds);
        } else {
            ui.yieldChannel.port1.onmessage = done;
            ui.yieldChannel.port2.postMessage(0);
        }
    });
});

// Copies the listed rectangles (x, y, width, height) of the RGBA picture to the canvas.
EM_JS(void, js_present, (const void* rgba, const std::int32_t* rectangles, int count), {
    Module.explorerUi.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 480 * 4),
                              HEAP32.subarray(rectangles >> 2, (rectangles >> 2) + count * 4));
});
// clang-format on

// The picture is compared with the one last shown in tiles of this size.
constexpr int tile_width = 32;
constexpr int band_height = 16;
static_assert(platform::screen_width % tile_width == 0 &&
              platform::screen_height % band_height == 0);

constexpr double present_interval = 1000.0 / 60;
// A wait that fell this far behind its deadline starts afresh instead of racing to catch up.
constexpr double largest_lag = 100;
constexpr double survivor_milliseconds = 10000;
// How often the survivor countdown is brought up to date.
constexpr double countdown_step = 100;

} // namespace

namespace explorer_page {

ExplorerBackend::ExplorerBackend(Hooks hooks)
    : hooks_(std::move(hooks)), rgba_(platform::screen_width * platform::screen_height) {}

void ExplorerBackend::start_run(std::int64_t seed) {
    seed_ = seed;
    restart_ = false;
    frame_pause_next_ = false;
    skip_survivor_ = false;
    deadline_ = emscripten_get_now();
}

void ExplorerBackend::set_speed_index(int index) {
    speed_index_ = std::clamp(index, 0, fastest_speed);
}

double ExplorerBackend::period_milliseconds() const {
    if (mode_ == Mode::to_next_contest || speeds[speed_index_] == 0) {
        return 0;
    }
    // The faithful frame pause, shortened or stretched by the speed.
    return 30 / speeds[speed_index_];
}

void ExplorerBackend::wait(const platform::Screen& screen, bool screen_changed,
                           std::uint32_t milliseconds) {
    unshown_ = unshown_ || screen_changed;
    if (frame_pause_next_) {
        frame_pause_next_ = false;
        frame_pause(screen);
    } else if (milliseconds >= survivor_milliseconds) {
        survivor_hold(screen);
    }
}

void ExplorerBackend::present(const platform::Screen& screen) {
    show(screen, mode_ == Mode::paused);
}

// Only the tiles that changed since the last present go to the canvas: a frame moves a few
// figures, and copying and scaling the whole picture each time costs the browser far more.
void ExplorerBackend::show(const platform::Screen& screen, bool settled) {
    rectangles_.clear();
    for (int top = 0; top < platform::screen_height; top += band_height) {
        int span = -1;
        for (int left = 0; left <= platform::screen_width; left += tile_width) {
            const bool changed =
                left < platform::screen_width && (!shown_once_ || tile_changed(screen, left, top));
            if (changed && span < 0) {
                span = left;
            } else if (!changed && span >= 0) {
                add_rectangle(screen, span, top, left - span);
                span = -1;
            }
        }
    }
    shown_ = screen;
    shown_once_ = true;
    if (!rectangles_.empty()) {
        js_present(rgba_.data(), rectangles_.data(), static_cast<int>(rectangles_.size() / 4));
    }
    unshown_ = false;
    last_present_ = emscripten_get_now();
    if (hooks_.update_panel) {
        hooks_.update_panel(settled);
    }
}

bool ExplorerBackend::tile_changed(const platform::Screen& screen, int left, int top) const {
    for (int y = top; y < top + band_height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * platform::screen_width + left;
        if (std::memcmp(&screen.pixels[at], &shown_.pixels[at], tile_width) != 0) {
            return true;
        }
    }
    return false;
}

void ExplorerBackend::add_rectangle(const platform::Screen& screen, int left, int top, int width) {
    for (int y = top; y < top + band_height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * platform::screen_width;
        for (std::size_t at = row + left; at < row + left + width; ++at) {
            rgba_[at] = platform::canvas_palette[screen.pixels[at] & 15];
        }
    }
    rectangles_.insert(rectangles_.end(), {left, top, width, band_height});
}

void ExplorerBackend::frame_pause(const platform::Screen& screen) {
    take_commands(screen);
    if (mode_ == Mode::stepping) {
        // The step's frame is done.
        mode_ = Mode::paused;
    }
    if (mode_ != Mode::paused && !restart_) {
        pace(screen);
    }
    if (mode_ == Mode::paused && !restart_) {
        hold_paused(screen);
    }
}

void ExplorerBackend::pace(const platform::Screen& screen) {
    const double period = period_milliseconds();
    double now = emscripten_get_now();
    deadline_ = std::max(deadline_ + period, now - largest_lag);
    if (period == 0) {
        // Frames without pause: the browser gets its turn, and the picture, about 60 times a
        // second.
        if (now - last_yield_ >= present_interval) {
            if (unshown_) {
                show(screen, false);
            }
            js_sleep(0);
            last_yield_ = emscripten_get_now();
            take_commands(screen);
        }
        return;
    }
    if (unshown_ && now - last_present_ >= present_interval) {
        show(screen, false);
    }
    // A pause or a step asked meanwhile ends the wait; a new speed counts from now.
    while (mode_ == Mode::running && !restart_ && (now = emscripten_get_now()) < deadline_) {
        sleep_until_command(deadline_ - now);
        take_commands(screen);
        deadline_ = std::min(deadline_, now + period_milliseconds());
    }
    last_yield_ = emscripten_get_now();
}

void ExplorerBackend::hold_paused(const platform::Screen& screen) {
    show(screen, true);
    while (mode_ == Mode::paused && !restart_) {
        sleep_until_command(1000);
        take_commands(screen);
    }
    deadline_ = emscripten_get_now();
    last_yield_ = deadline_;
}

void ExplorerBackend::survivor_hold(const platform::Screen& screen) {
    show(screen, mode_ == Mode::paused);
    in_survivor_ = true;
    double left = survivor_milliseconds;
    while (left > 0 && !restart_) {
        take_commands(screen);
        if (skip_survivor_ || restart_ || mode_ == Mode::stepping) {
            break;
        }
        if (hooks_.survivor_countdown) {
            hooks_.survivor_countdown(left);
        }
        if (mode_ == Mode::paused) {
            // The countdown stands still while paused.
            sleep_until_command(1000);
            continue;
        }
        const double rate = mode_ == Mode::to_next_contest ? 1 : speeds[speed_index_];
        if (rate == 0) {
            break;
        }
        const double start = emscripten_get_now();
        sleep_until_command(std::min(left / rate, countdown_step));
        left -= (emscripten_get_now() - start) * rate;
    }
    in_survivor_ = false;
    skip_survivor_ = false;
    if (hooks_.survivor_countdown) {
        hooks_.survivor_countdown(0);
    }
    if (mode_ == Mode::to_next_contest) {
        mode_ = Mode::stepping;
    }
    deadline_ = emscripten_get_now();
}

bool ExplorerBackend::take_commands(const platform::Screen& screen) {
    bool changed = false;
    std::array<int, 3> arguments{};
    for (;;) {
        const auto command = static_cast<Command>(js_next_command(arguments.data()));
        const CommandEvent event{command, arguments[0], arguments[1], arguments[2]};
        switch (command) {
        case Command::none: return changed;
        case Command::toggle_pause:
            mode_ = mode_ == Mode::paused ? Mode::running : Mode::paused;
            break;
        case Command::step: mode_ = Mode::stepping; break;
        case Command::slower: set_speed_index(speed_index_ - 1); break;
        case Command::faster: set_speed_index(speed_index_ + 1); break;
        case Command::next_contest:
            // On the survivor screen the next contest is the one about to start.
            mode_ = in_survivor_ ? Mode::stepping : Mode::to_next_contest;
            break;
        case Command::new_run:
            restart_ = true;
            next_seed_ = event.a;
            break;
        case Command::skip: skip_survivor_ = in_survivor_; break;
        case Command::save_png: show(screen, mode_ == Mode::paused); [[fallthrough]];
        case Command::inspect:
            if (hooks_.command) {
                hooks_.command(event);
            }
            continue;
        }
        changed = true;
        if (hooks_.update_panel && command != Command::new_run) {
            // The controls' new state shows at once, even while paused.
            hooks_.update_panel(mode_ == Mode::paused);
        }
    }
}

void ExplorerBackend::sleep_until_command(double milliseconds) {
    js_sleep(std::max(milliseconds, 1.0));
}

} // namespace explorer_page
