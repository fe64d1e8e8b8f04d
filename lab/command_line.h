#pragma once

#include "lab/atlas.h"
#include "lab/merge_command.h"
#include "lab/outcome.h"
#include "lab/run_command.h"
#include "lab/study_command.h"
#include "lab/sweep_command.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lab {

inline constexpr int status_bad_arguments = exit_status(CommandStatus::bad_usage);

// Far beyond any real run; it only keeps a mistyped huge number from running for ever.
inline constexpr std::int64_t max_frames = std::int64_t{1} << 40;

inline constexpr const char* run_usage =
    "usage: organisms-lab run --seed S --frames N [--log FILE] [--table FILE] [--png FILE]\n"
    "           [--events FILE] [--phylogeny FILE] [--gif FILE [--gif-every K]] [--wait]\n"
    "           [--progress] [--set NAME=VALUE]... [--rules FILE]";
inline constexpr const char* study_usage =
    "usage: organisms-lab study --seeds FIRST-LAST --frames N [--jobs J] --out DIR [--plots] "
    "[--frames-table] [--wait] [--progress] [--set NAME=VALUE]... [--rules FILE]";
inline constexpr const char* merge_usage = "usage: organisms-lab merge DIR... --out DIR [--wait]";
inline constexpr const char* atlas_usage =
    "usage: organisms-lab atlas --seeds FIRST-LAST --frames N [--jobs J] --out DIR "
    "[--explorer ADDRESS] [--wait] [--progress]\n"
    "       organisms-lab atlas --from STUDY_DIR --out DIR [--explorer ADDRESS] [--wait]";
inline constexpr const char* sweep_usage =
    "usage: organisms-lab sweep --vary NAME=V1,V2,... [--vary ...] --seeds FIRST-LAST --frames N\n"
    "           --out DIR [--jobs J] [--plots] [--set NAME=VALUE]... [--rules FILE]\n"
    "           [--combination K | --collect]";

enum class CommandKind {
    run,   // run_options holds what to run
    study, // study_options holds what to study
    merge, // merge_options holds what to merge
    atlas, // atlas_options holds what to make the atlas of
    sweep, // sweep_options holds what to sweep
    help,  // text is the help to print on standard output; status is 0
    error, // text is the problem, one line; usage the lines that fit; status is 2
};

struct ParsedCommand {
    CommandKind kind = CommandKind::error;
    int status = status_bad_arguments;
    std::string text;
    std::string usage;
    RunOptions run_options;
    StudyOptions study_options;
    MergeOptions merge_options;
    AtlasOptions atlas_options;
    SweepOptions sweep_options;
};

// The lab's command line, argv[0] being the program, read without printing, exiting or throwing.
ParsedCommand parse_command_line(int argc, const char* const* argv);

// "FIRST-LAST" or a single seed, each 0 to 65535, FIRST not above LAST. Empty string on success,
// else why not.
std::string parse_seed_range(const std::string& text, std::uint16_t& first, std::uint16_t& last);

} // namespace lab
