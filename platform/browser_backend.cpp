#include "platform/browser_backend.h"

#include <emscripten.h>

#include <array>
#include <charconv>
#include <ctime>
#include <string>
#include <string_view>

namespace {

// The page side. Each function finds its element by id, so the page may be restyled freely.

// JavaScript bodies: the C++ formatter would break them.
// clang-format off
EM_JS(void, js_listen_for_keys, (), {
    Module.organismsKeyWaiting = false;
    var modifiers = ["Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Fn", "CapsLock",
                     "NumLock", "ScrollLock"];
    window.addEventListener("keydown", function(event) {
        if (modifiers.indexOf(event.key) < 0) {
            Module.organismsKeyWaiting = true;
        }
    });
});

EM_JS(int, js_key_waiting, (), { return Module.organismsKeyWaiting ? 1 : 0; });

// Copies the `seed` parameter of the address into `buffer`; returns its length in bytes, or -1
// when the address has none.
EM_JS(int, js_seed_parameter, (char* buffer, int size), {
    var value = new URLSearchParams(window.location.search).get("seed");
    if (value === null) {
        return -1;
    }
    stringToUTF8(value, buffer, size);
    return lengthBytesUTF8(value);
});

EM_JS(void, js_show_message, (const char* text), {
    document.getElementById("message").textContent = UTF8ToString(text);
});

EM_JS(int, js_has_canvas, (), { return document.getElementById("screen") ? 1 : 0; });

EM_JS(void, js_present, (const void* rgba, int width, int height), {
    var canvas = document.getElementById("screen");
    if (!canvas) {
        return;
    }
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    canvas.getContext("2d").putImageData(new ImageData(pixels, width, height), 0, 0);
});

// Marks the moment in the page's performance timeline, where the developer tools show it.
EM_JS(void, js_mark_first_frame, (), { performance.mark("organisms-first-frame"); });

EM_JS(void, js_show_end, (), {
    var canvas = document.getElementById("screen");
    if (!canvas) {
        return;
    }
    var ended = document.createElement("div");
    ended.id = "ended";
    var text = document.createElement("p");
    text.textContent = "The simulation has ended.";
    var button = document.createElement("button");
    button.textContent = "Start a new run";
    button.addEventListener("click", function() { window.location.reload(); });
    ended.appendChild(text);
    ended.appendChild(button);
    canvas.replaceWith(ended);
});
// clang-format on

constexpr int largest_seed = 65535;

std::optional<std::int64_t> parse_seed(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < 0 || value > largest_seed) {
        return std::nullopt;
    }
    return value;
}

// Palette entries as the canvas stores them: red, green, blue, alpha bytes in memory order.
constexpr std::array<std::uint32_t, platform::palette_size> rgba_palette = [] {
    std::array<std::uint32_t, platform::palette_size> words{};
    for (int index = 0; index < platform::palette_size; ++index) {
        const platform::Rgb& color = platform::palette[index];
        words[index] = std::uint32_t{color.red} | std::uint32_t{color.green} << 8 |
                       std::uint32_t{color.blue} << 16 | 0xFF000000u;
    }
    return words;
}();

} // namespace

namespace platform {

BrowserBackend::BrowserBackend()
    : started_milliseconds_(emscripten_get_now()), rgba_(screen_width * screen_height) {
    js_listen_for_keys();
    // Longer than any seed; a longer text is cut short here and found bad.
    char text[32];
    const int length = js_seed_parameter(text, sizeof text);
    if (length < 0) {
        return;
    }
    const std::string_view given(text);
    if (given.size() == static_cast<std::size_t>(length)) {
        seed_ = parse_seed(given);
    }
    if (!seed_) {
        const std::string message = std::string("The seed \"") + text +
                                    "\" is not a whole number from 0 to 65535; this run is "
                                    "seeded from the time of day.";
        js_show_message(message.c_str());
    }
}

bool BrowserBackend::open_screen() {
    return js_has_canvas() != 0;
}

void BrowserBackend::close_screen() {
    js_show_end();
}

void BrowserBackend::show(const Screen& screen) {
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
        rgba_[i] = rgba_palette[screen.pixels[i] & 15];
    }
    js_present(rgba_.data(), screen_width, screen_height);
    if (!shown_once_) {
        js_mark_first_frame();
        shown_once_ = true;
    }
}

void BrowserBackend::wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) {
    const double start = emscripten_get_now();
    if (screen_changed) {
        show(screen);
    }
    const double left = static_cast<double>(milliseconds) - (emscripten_get_now() - start);
    // Sleeping even for 0 ms gives the browser its turn: events, timers, painting.
    emscripten_sleep(left > 0 ? static_cast<unsigned>(left + 0.5) : 0);
}

bool BrowserBackend::key_waiting() {
    return js_key_waiting() != 0;
}

std::int64_t BrowserBackend::seconds_now() {
    if (seed_) {
        const double elapsed = emscripten_get_now() - started_milliseconds_;
        return *seed_ + static_cast<std::int64_t>(elapsed / 1000);
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace platform
