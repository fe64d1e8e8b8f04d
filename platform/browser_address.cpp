#include "platform/browser_address.h"

#include <emscripten.h>

namespace {

// clang-format off
// The length in bytes of the `seed` parameter of the address, or -1 when the address has none.
EM_JS(int, js_seed_parameter_length, (), {
    var value = new URLSearchParams(window.location.search).get("seed");
    return value === null ? -1 : lengthBytesUTF8(value);
});

// Copies the `seed` parameter into `buffer`, `size` bytes with the final zero.
EM_JS(void, js_seed_parameter, (char* buffer, int size), {
    stringToUTF8(new URLSearchParams(window.location.search).get("seed") || "", buffer, size);
});
// clang-format on

} // namespace

namespace platform {

std::optional<std::string> seed_parameter() {
    const int length = js_seed_parameter_length();
    if (length < 0) {
        return std::nullopt;
    }
    std::string given(static_cast<std::size_t>(length) + 1, '\0');
    js_seed_parameter(given.data(), length + 1);
    given.resize(static_cast<std::size_t>(length));
    return given;
}

} // namespace platform
