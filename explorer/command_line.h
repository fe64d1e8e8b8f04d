#pragma once

#include "organism/rules.h"

#include <cstdint>
#include <optional>
#include <string>

namespace explorer {

inline constexpr int status_bad_arguments = 2;

inline constexpr const char* usage = "usage: organisms-explorer [--seed S] [--frame N] [--speed X] "
                                     "[--paused] [--set NAME=VALUE]... [--rules FILE]";

struct Options {
    std::optional<std::uint16_t> seed; // none: from the time of day
    int speed = 2;                     // an index into the pacing's speeds
    bool paused = false;
    rules variant;          // the program's unless --set or --rules say otherwise
    std::int64_t frame = 0; // open paused at the end of this frame; 0: run from the start
};

// The latest frame --frame may ask for: going there takes a minute or so.
inline constexpr std::int64_t max_start_frame = 10'000'000;

struct ParsedCommandLine {
    enum class Kind { run, help, error } kind = Kind::error;
    Options options;
    std::string text; // the help, or the problem in one line
};

// The explorer's command line, argv[0] being the program; prints nothing and never exits.
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The speed index a --speed value names: "1/4", "0.25", "1/2", "0.5", "1" ... "16", "max",
// each optionally followed by "x".
std::optional<int> parse_speed(const std::string& text);

} // namespace explorer
