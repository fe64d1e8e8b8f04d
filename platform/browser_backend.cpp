#include "platform/browser_backend.h"

#include "platform/browser_address.h"
#include "platform/user_text.h"

#include <emscripten.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The page side: thin calls into the page's script, window.organismsPage (web/shell.html).

// JavaScript bodies: the C++ formatter would break them.
// clang-format off
EM_JS(int, js_key_waiting, (), { return window.organismsPage.keyWaiting() ? 1 : 0; });

// `quote` is the seed as refused, `rest` what is said of it.
EM_JS(void, js_report_bad_seed, (const char* quote, const char* rest), {
    window.organismsPage.reportBadSeed(UTF8ToString(quote), UTF8ToString(rest));
});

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

// `areas` holds `count` rectangles of the canvas (platform::Rect: four ints each), to copy from
// `rgba`.
EM_JS(void, js_present, (const void* rgba, int width, int height, const void* areas, int count), {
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

} // namespace

namespace platform {

BrowserBackend::BrowserBackend()
    : started_milliseconds_(emscripten_get_now()),
      pinned_busy_(js_test_draw_at_screen_pixels() != 0) {
    busy_ = pinned_busy_;
    const std::optional<std::string> given = seed_parameter();
    if (!given) {
        return;
    }
    if (const std::optional<std::uint16_t> seed = parse_seed(*given)) {
        seed_ = *seed;
        return;
    }
    const std::string quote = quoted(*given);
    js_report_bad_seed(quote.c_str(), seed_refusal(*given).substr(quote.size()).c_str());
}

bool BrowserBackend::open_screen() {
    return js_has_canvas() != 0;
}

void BrowserBackend::close_screen() {
    js_show_end(run_seed_ ? *run_seed_ : -1);
}

void BrowserBackend::fit(const Screen& screen) {
    const bool moved = js_take_layout(space_) != 0;
    // A whole factor the browser applies exactly, pixel by pixel, and a smaller canvas costs it
    // less per frame, until the changes span most of the picture: without a GPU, enlarging that
    // much every frame costs the browser more than copying a canvas at the screen's own pixels.
    if (!moved && picture_.fitted() &&
        CanvasPicture::browser_enlarges(space_[0], space_[1], busy_) ==
            picture_.browser_enlarges()) {
        return;
    }
    const CanvasPicture::Placement placed = picture_.fit(screen, space_[0], space_[1], busy_);
    js_place_canvas(placed.x, placed.y, placed.width, placed.height, placed.shown_width);
}

void BrowserBackend::show_changes(const Screen& screen) {
    const Rect changed = picture_.show_changes(screen);
    // How much of the picture recent frames' changes span, over about half a second; a band
    // between the two marks keeps the way it is, so that a survivor screen's clearing does not
    // switch it.
    if (!changed.empty() && !pinned_busy_) {
        const double span = static_cast<double>(changed.width) * changed.height /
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
        // A fresh fit has drawn the whole picture already.
        if (screen_changed && picture_.areas().empty()) {
            show_changes(screen);
        }
        const std::vector<Rect>& areas = picture_.areas();
        if (!areas.empty() && picture_.width() > 0 && picture_.height() > 0) {
            js_present(picture_.pixels(), picture_.width(), picture_.height(), areas.data(),
                       static_cast<int>(areas.size()));
            if (!shown_once_) {
                js_mark_first_frame();
                shown_once_ = true;
            }
        }
        picture_.clear_areas();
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
