#pragma once

#include "platform/screen.h"

#include <string>

namespace explorer {

struct SavedPicture {
    std::string path;  // the file written, in full, when saved
    std::string error; // why not, in one line, the folder named in full
};

// Writes the picture as `stem`.png in `folder` (made when missing; "" for the current one), or
// `stem`-2.png ... when that name is taken: an existing file is never replaced, and a failed
// write leaves nothing behind.
SavedPicture save_picture_file(const platform::Screen& screen, const std::string& folder,
                               const std::string& stem);

} // namespace explorer
