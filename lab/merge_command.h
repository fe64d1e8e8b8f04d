#pragma once

#include "lab/outcome.h"

#include <string>
#include <vector>

namespace lab {

struct MergeOptions {
    std::vector<std::string> dirs;
    std::string out_dir;
    bool wait = false; // for a folder that another command is writing into
};

// Combines the folders of studies over adjoining seed ranges, with the same frames and the same
// outputs asked for, into the folder one study over their union writes, byte for byte.
CommandOutcome merge(const MergeOptions& options);

} // namespace lab
