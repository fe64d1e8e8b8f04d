#pragma once

#include "platform/screen.h"

#include <cstdio>

namespace platform {

// Writes the screen to `file` as a 640 x 480 paletted PNG in the default palette's colours.
// False when encoding or writing failed.
bool write_png(const Screen& screen, std::FILE* file);

} // namespace platform
