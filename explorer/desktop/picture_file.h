#pragma once

#include "platform/screen.h"

#include <string>

namespace explorer {

struct SavedPicture {
    std::string name;  // the file written, when saved
    std::string error; // why not, in one line
};

// Writes the picture as `stem`.png in the current directory, or `stem`-2.png ... when that
// name is taken: an existing file is never replaced, and a failed write leaves nothing behind.
SavedPicture save_picture_file(const platform::Screen& screen, const std::string& stem);

} // namespace explorer
