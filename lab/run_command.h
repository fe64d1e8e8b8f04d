#pragma once

#include "lab/outcome.h"
#include "organism/rules.h"
#include "platform/screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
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
    std::optional<std::string> phylogeny_path;
    std::int64_t gif_every = 1; // every how many normal frames the GIF takes one
    bool wait = false;          // for folders that another command is writing into
    bool progress = false;      // a progress line even when standard error is no terminal
    rules variant;              // the program's unless --set or --rules say otherwise
};

// The files a run may write, each named by an option of its own. The command line, the checks
// and the opening walk this table: a new output is a line here and the code that writes it.
struct RunOutput {
    const char* option;
    const char* help;
    std::optional<std::string> RunOptions::*path;
};
inline constexpr RunOutput run_outputs[] = {
    {"--log", "Write every platform call, one line each; - for stdout", &RunOptions::log_path},
    {"--table", "Write the organism table after every frame, as CSV; - for stdout",
     &RunOptions::table_path},
    {"--png", "Write the final screen as a PNG; - for stdout", &RunOptions::png_path},
    {"--events", "Write every founder, birth and death with its lineage, as CSV; - for stdout",
     &RunOptions::events_path},
    {"--gif", "Write the run as an animated GIF, shown as long as the run's pauses",
     &RunOptions::gif_path},
    {"--phylogeny",
     "Write every organism with its parents, birth and death, as the artificial-life community's "
     "phylogeny CSV; - for stdout",
     &RunOptions::phylogeny_path},
};
inline constexpr std::size_t run_output_count = std::size(run_outputs);

// The place of an output in run_outputs.
constexpr std::size_t run_output_index(std::optional<std::string> RunOptions::*path) {
    for (std::size_t index = 0; index < run_output_count; ++index) {
        if (run_outputs[index].path == path) {
            return index;
        }
    }
    return run_output_count;
}

// One headless run: the seed stands for the time of day, and the key test of the given normal
// frame finds a key waiting. Ctrl-C or a termination request ends the run early, as a key would.
// On failure or interruption no output file is left and the user's old files are as they were.
CommandOutcome run(const RunOptions& options);

// Where a run writes its outputs, already open; a null stream is not written. The paths of
// RunOptions only name the outputs in messages.
struct RunStreams {
    std::FILE* log = nullptr;
    std::FILE* table = nullptr;
    std::FILE* png = nullptr;
    std::FILE* events = nullptr;
    std::FILE* gif = nullptr;
    std::FILE* phylogeny = nullptr;
};

enum class RunEnd {
    complete,   // every frame ran and every stream was written
    stopped,    // `stop` asked to end early; the streams hold the frames up to then
    gif_failed, // the GIF could not be encoded or written
    png_failed, // the PNG could not be encoded or written
};

// The run that `run` makes, with the same draws, written into open streams (tables with their
// header lines). `stop` is asked after every frame and, when true, ends the run at that frame's
// key test, as a key would. The screen the run ends on is copied into `picture` when given.
// `progress` shows the run's progress on standard error as `run` does (on a terminal, or with
// RunOptions::progress).
RunEnd run_into(const RunOptions& options, const RunStreams& streams,
                const std::function<bool()>& stop, bool progress,
                platform::Screen* picture = nullptr);

} // namespace lab
