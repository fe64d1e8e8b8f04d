#include "platform/browser_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// The page side: thin calls into the page's script, window.organismsPage (web/shell.html).

// JavaScript bodies: the C++ formatter would break them.
// clang-format off
EM_JS(int, js_key_waiting, (), { return window.organismsPage.keyWaiting() ? 1 : 0; });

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

EM_JS(void, js_report_bad_seed, (), { window.organismsPage.reportBadSeed(); });

EM_JS(void, js_show_seed, (int seed), { window.organismsPage.showSeed(seed); });

EM_JS(int, js_has_canvas, (), { return document.getElementById("screen") ? 1 : 0; });

// When the space for the picture has changed since the last call, writes its width and height in
// device pixels to size[0] and size[1] and returns 1.
EM_JS(int, js_take_layout, (int* size), {
    var box = window.organismsPage.takeLayout();
    if (!box) {
        return 0;
    }
    HEAP32[size >> 2] = box.width;
    HEAP32[(size >> 2) + 1] = box.height;
    return 1;
});

// A canvas of width x height pixels, shown `shown_width` device pixels wide at (x, y) of the space.
EM_JS(void, js_place_canvas, (int x, int y, int width, int height, int shown_width), {
    window.organismsPage.placeCanvas(x, y, width, height, shown_width);
});

// `areas` holds `count` rectangles of the canvas, four numbers each, to copy from `rgba`.
EM_JS(void, js_present, (const void* rgba, int width, int height, const int* areas, int count), {
    window.organismsPage.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                                 width, height, HEAP32.subarray(areas >> 2, (areas >> 2) + 4 * count));
});

// Resolves to 1 when the page wakes the program early (its layout changed), else 0.
EM_ASYNC_JS(int, js_nap, (double milliseconds), {
    return await window.organismsPage.nap(milliseconds);
});

// Marks the moment in the page's performance timeline, where the developer tools show it.
EM_JS(void, js_mark_first_frame, (), { performance.mark("organisms-first-frame"); });

EM_JS(void, js_show_end, (int seed), { window.organismsPage.showEnd(seed); });

// Test-only, like the frame stop in web/main.cpp: `window.organismsTestHooks =
// {drawAtScreenPixels: true}` keeps the canvas at the screen's pixels, as a busy picture has it.
EM_JS(int, js_test_draw_at_screen_pixels, (), {
    var hooks = window.organismsTestHooks;
    return hooks && hooks.drawAtScreenPixels ? 1 : 0;
});
// clang-format on

constexpr int largest_seed = 65535;
// Changes are looked for in bands of this many rows, and in runs of 8-pixel words within a band.
constexpr int band_rows = 16;
constexpr int words_per_row = platform::screen_width / 8;
// Unchanged words between two changed runs of a band, at most, for the runs to be shown as one:
// a few more pixels are cheaper than another copy call.
constexpr int merge_gap_words = 4;

static_assert(platform::screen_height % band_rows == 0 && platform::screen_width % 8 == 0);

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
struct RgbaPalette {
    std::uint32_t words[platform::palette_size];
};

constexpr RgbaPalette rgba_palette = [] {
    RgbaPalette result{};
    for (int index = 0; index < platform::palette_size; ++index) {
        const platform::Rgb& color = platform::palette[index];
        result.words[index] = std::uint32_t{color.red} | std::uint32_t{color.green} << 8 |
                              std::uint32_t{color.blue} << 16 | 0xFF000000u;
    }
    return result;
}();

std::uint64_t word_at(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

namespace platform {

BrowserBackend::BrowserBackend()
    : started_milliseconds_(emscripten_get_now()),
      pinned_busy_(js_test_draw_at_screen_pixels() != 0) {
    busy_ = pinned_busy_;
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
        js_report_bad_seed();
    }
}

bool BrowserBackend::open_screen() {
    return js_has_canvas() != 0;
}

void BrowserBackend::close_screen() {
    js_show_end(run_seed_ ? *run_seed_ : -1);
}

void BrowserBackend::fit(const Screen& screen) {
    const bool moved = js_take_layout(space_) != 0;
    const Scaling on_page = picture_scaling(space_[0], space_[1]);
    // A whole factor the browser applies exactly, pixel by pixel, and a smaller canvas costs it
    // less per frame, until the changes span most of the picture: without a GPU, enlarging that
    // much every frame costs the browser more than copying a canvas at the screen's own pixels.
    // The smooth step is always drawn here.
    const bool browser_enlarges = !on_page.smooth && !(busy_ && on_page.whole_factor > 1);
    if (!moved && scaler_ && browser_enlarges == browser_enlarges_) {
        return;
    }
    browser_enlarges_ = browser_enlarges;
    scaler_.emplace(browser_enlarges ? screen_width : space_[0],
                    browser_enlarges ? screen_height : space_[1], rgba_palette.words);
    const Rectangle& destination = scaler_->scaling().destination;
    rgba_.assign(static_cast<std::size_t>(destination.width) * destination.height, 0);
    js_place_canvas(on_page.destination.x, on_page.destination.y, destination.width,
                    destination.height, on_page.destination.width);
    areas_.clear();
    draw(screen, destination);
    shown_ = screen;
}

void BrowserBackend::draw(const Screen& screen, const Rectangle& target) {
    const Rectangle& destination = scaler_->scaling().destination;
    if (target.width <= 0 || target.height <= 0) {
        return;
    }
    // The scaler addresses pixels by their place in the whole space; rgba_ holds only the
    // picture, so its origin is moved back by the picture's offset.
    const int pitch = destination.width * 4;
    const std::uintptr_t origin = reinterpret_cast<std::uintptr_t>(rgba_.data()) -
                                  static_cast<std::uintptr_t>(destination.y) * pitch -
                                  static_cast<std::uintptr_t>(destination.x) * 4;
    scaler_->draw(screen, target, reinterpret_cast<void*>(origin), pitch);
    areas_.insert(areas_.end(), {target.x - destination.x, target.y - destination.y, target.width,
                                 target.height});
}

void BrowserBackend::show_changes(const Screen& screen) {
    areas_.clear();
    int left = screen_width;
    int right = 0;
    int top = screen_height;
    int bottom = 0;
    for (int band = 0; band < screen_height; band += band_rows) {
        bool changed[words_per_row] = {};
        bool any = false;
        for (int y = band; y < band + band_rows; ++y) {
            const std::uint8_t* now = &screen.pixels[static_cast<std::size_t>(y) * screen_width];
            const std::uint8_t* before = &shown_.pixels[static_cast<std::size_t>(y) * screen_width];
            // Word by word: the library's memcmp goes byte by byte here, ten times slower.
            for (int word = 0; word < words_per_row; ++word) {
                if (word_at(now + word * 8) != word_at(before + word * 8)) {
                    changed[word] = true;
                    any = true;
                }
            }
        }
        if (!any) {
            continue;
        }
        int word = 0;
        while (word < words_per_row) {
            if (!changed[word]) {
                ++word;
                continue;
            }
            const int first = word;
            int last = word;
            for (++word; word < words_per_row && word - last <= merge_gap_words + 1; ++word) {
                if (changed[word]) {
                    last = word;
                }
            }
            word = last + 1;
            draw(screen, scaler_->reach({first * 8, band, (last + 1 - first) * 8, band_rows}));
            left = std::min(left, first * 8);
            right = std::max(right, (last + 1) * 8);
            top = std::min(top, band);
            bottom = band + band_rows;
        }
        std::memcpy(&shown_.pixels[static_cast<std::size_t>(band) * screen_width],
                    &screen.pixels[static_cast<std::size_t>(band) * screen_width],
                    static_cast<std::size_t>(band_rows) * screen_width);
    }
    // How much of the picture recent frames' changes span, over about half a second; a band
    // between the two marks keeps the way it is, so that a survivor screen's clearing does not
    // switch it.
    if (right > left && !pinned_busy_) {
        const double span = static_cast<double>(right - left) * (bottom - top) /
                            (static_cast<double>(screen_width) * screen_height);
        changes_span_ += (span - changes_span_) / 16;
        busy_ = changes_span_ > 0.45 || (busy_ && changes_span_ > 0.3);
    }
}

void BrowserBackend::wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) {
    const double deadline = emscripten_get_now() + milliseconds;
    bool woken = false;
    do {
        fit(screen);
        if (screen_changed && areas_.empty()) {
            show_changes(screen);
        }
        const Rectangle& destination = scaler_->scaling().destination;
        if (!areas_.empty() && destination.width > 0 && destination.height > 0) {
            js_present(rgba_.data(), destination.width, destination.height, areas_.data(),
                       static_cast<int>(areas_.size() / 4));
            if (!shown_once_) {
                js_mark_first_frame();
                shown_once_ = true;
            }
        }
        areas_.clear();
        screen_changed = false;
        const double left = deadline - emscripten_get_now();
        // Napping even for 0 ms gives the browser its turn: events, timers, painting.
        woken = js_nap(left > 0 ? left : 0) != 0;
    } while (woken);
}

bool BrowserBackend::key_waiting() {
    return js_key_waiting() != 0;
}

std::int64_t BrowserBackend::seconds_now() {
    std::int64_t seconds = 0;
    if (seed_) {
        const double elapsed = emscripten_get_now() - started_milliseconds_;
        seconds = *seed_ + static_cast<std::int64_t>(elapsed / 1000);
    } else {
        seconds = static_cast<std::int64_t>(std::time(nullptr));
    }
    if (!run_seed_) {
        // The program seeds its generator with the low 16 bits of the first time it asks for.
        run_seed_ = static_cast<int>(seconds & 0xFFFF);
        js_show_seed(*run_seed_);
    }
    return seconds;
}

} // namespace platform
