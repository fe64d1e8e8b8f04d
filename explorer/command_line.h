#pragma once

#include "organism/rules.h"

#include <cstdint>
#include <optional>
#include <string>

namespace explorer {

inline constexpr int status_bad_arguments = 2;

inline constexpr const char* usage = "usage: organisms-explorer [--seed S] [--speed X] [--paused] "
                                     "[--set NAME=VALUE]... [--rules FILE]";

struct Options {
    std::optional<std::uint16_t> seed; // none: from the time of day
    int speed = 2;                     // an index into the pacing's speeds
    bool paused = false;
    rules variant; // the program's unless --set or --rules say otherwise
};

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
