#pragma once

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
};

enum class RunStatus { done, failed, interrupted };

struct RunOutcome {
    RunStatus status = RunStatus::done;
    std::string message; // why it failed or stopped
};

// One headless run: the seed stands for the time of day, and the key test of the given normal
// frame finds a key waiting. Ctrl-C or a termination request ends the run early, as a key would.
// On failure or interruption no output file is left.
RunOutcome run(const RunOptions& options);

// The table's header line, without its line end.
inline constexpr const char* table_header =
    "contest,frame,slot,color,x,y,xchange,ychange,size,exist,fertile,trait0,trait1,trait2,trait3,"
    "turns";

} // namespace lab
