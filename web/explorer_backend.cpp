#include "web/explorer_backend.h"

#include "platform/canvas_palette.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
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

EM_JS(void, js_present, (const void* rgba, int width, int height), {
    Module.explorerUi.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                              width, height);
});
// clang-format on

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

void ExplorerBackend::show(const platform::Screen& screen, bool settled) {
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
        rgba_[i] = platform::canvas_palette[screen.pixels[i] & 15];
    }
    js_present(rgba_.data(), platform::screen_width, platform::screen_height);
    unshown_ = false;
    last_present_ = emscripten_get_now();
    if (hooks_.update_panel) {
        hooks_.update_panel(settled);
    }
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
