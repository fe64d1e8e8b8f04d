#pragma once

#include "lab/outcome.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lab {

struct RunOptions {
    std::uint16_t seed = 0;
    std::int64_t frames = 1;
    std::optional<std::string> log_path;
    std::optional<std::string> table_path;
    std::optional<std::string> png_path;
    std::optional<std::string> events_path;
    std::optional<std::string> gif_path;
    std::int64_t gif_every = 1; // every how many normal frames the GIF takes one
};

// One headless run: the seed stands for the time of day, and the key test of the given normal
// frame finds a key waiting. Ctrl-C or a termination request ends the run early, as a key would.
// On failure or interruption no output file is left and the user's old files are as they were.
CommandOutcome run(const RunOptions& options);

} // namespace lab
