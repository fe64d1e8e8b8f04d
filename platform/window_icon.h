#pragma once

#include <cstdint>

namespace platform {

// The programs' window icon, drawn at build time by the figure code: `side` x `side` palette
// indices, row-major, 0 standing for transparent.
struct WindowIcon {
    int side;
    const std::uint8_t* indices;
};

extern const WindowIcon window_icon;

} // namespace platform
