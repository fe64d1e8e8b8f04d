/*
 * Turns the explorer's arguments into one ParsedCommandLine: options to run with, a help or
 * version text to print, or the text of the first problem met. One pass over the arguments looks
 * for help and version alone, so that these win over mistakes elsewhere; a second reads the
 * options in order. Rule changes are only gathered in that pass and applied after it, the file
 * before the single settings, and the finished set is checked last.
 */
#include "explorer/command_line.h"

#include "explorer/commands.h"
#include "explorer/pacing.h"

#include "platform/user_text.h"
#include "variant/rule_table.h"
#include "variant/rules_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace explorer {

namespace {

// The frame limit and the speeds are written out by hand here, so a change to max_start_frame or
// speed_names needs one in this text too.
constexpr const char* help_head =
    "usage: organisms-explorer [--seed S] [--frame N] [--speed X] [--paused] "
    "[--set NAME=VALUE]... [--rules FILE]\n"
    "Watch the organisms simulation with pause, single steps, speeds, a legend, live charts and\n"
    "an inspector. The picture after frame N is the one `organisms-lab run --seed S --frames N\n"
    "--png` writes, whatever controls were used.\n"
    "\n"
    "  --seed S    generator seed, 0 to 65535 (default: from the time of day)\n"
    "  --frame N   open paused at the end of frame N, 1 to 10000000\n"
    "  --speed X   1/4, 1/2, 1, 2, 4, 8, 16 or max (default 1)\n"
    "  --paused    start paused at the end of the first frame\n"
    "  --set NAME=VALUE  run a variant: change one rule (repeatable; organisms-lab rules\n"
    "              lists them); the variant is named beside the picture\n"
    "  --rules FILE  read rules from a TOML file of NAME = VALUE, before any --set\n"
    "  --help      this help\n"
    "  --version   the version\n"
    "\n";

// The words of `text` in lines of at most `width` characters.
std::string wrapped(const std::string& text, std::size_t width) {
    // Fills each line greedily, with line holding the length of the current one. At width 5, "ab
    // cd ef" puts "ab cd" on the first line, since 2 + 1 + 2 just fits, and "ef" on the second. A
    // word longer than the width is not cut but gets a line to itself.
    std::string out;
    std::size_t line = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last word find returns npos, which min turns into the end of the text.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::size_t length = end - at;
        if (line > 0 && line + 1 + length > width) {
            out += '\n';
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out.append(text, at, length);
        line += length;
        at = end + 1;
    }
    return out + "\n";
}

std::string help_text() {
    return help_head +
           wrapped("Keys: " + keys_help(false) +
                       ". Keys typed into the seed field are the field's: Enter runs "
                       "it, Esc leaves it. Click an organism to inspect it; click or drag the "
                       "timeline under the buttons to go to any frame reached.",
                   94);
}

// The digits are checked first because stoll would accept a sign or leading blanks and throw on an
// empty text. The limit of eight characters keeps the number far from overflow; it counts leading
// zeros, so "00000012" is 12 but "000000012" is refused.
std::optional<std::int64_t> parse_frame(const std::string& text) {
    if (text.empty() || text.size() > 8 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long value = std::stoll(text);
    if (value < 1 || value > max_start_frame) {
        return std::nullopt;
    }
    return value;
}

struct SpeedName {
    const char* name;
    int speed;
};
// The number is a step on the speed scale, not a factor: each step up to 6 doubles the speed, and
// 1 is step 2. The decimal spellings share the steps of their fractions.
constexpr SpeedName speed_names[] = {
    {"1/4", 0}, {"0.25", 0}, {"1/2", 1}, {"0.5", 1}, {"1", 2},
    {"2", 3},   {"4", 4},    {"8", 5},   {"16", 6},  {"max", Pacing::fastest},
};

// Leaves the kind at its default and drops the options read so far, so the caller gets just the
// problem.
ParsedCommandLine failure(const std::string& problem) {
    ParsedCommandLine parsed;
    parsed.text = problem;
    return parsed;
}

} // namespace

// Accepts a name from the table, or a number from it followed by x or X: "2x" is compared without
// its last letter, matches "2" and gives 3. The whole remainder must match, so "1x" is not taken
// for "16". Leaving the fastest out of the suffixed case refuses "maxx".
std::optional<int> parse_speed(const std::string& text) {
    // "max" ends in the x that may follow a number.
    const bool suffixed = !text.empty() && (text.back() == 'x' || text.back() == 'X');
    for (const SpeedName& entry : speed_names) {
        if (text == entry.name || (suffixed && entry.speed != Pacing::fastest &&
                                   text.compare(0, text.size() - 1, entry.name) == 0)) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    parsed.kind = ParsedCommandLine::Kind::run;
    bool seed_given = false;
    bool speed_given = false;
    std::string rules_file;
    std::vector<std::string> sets;
    bool frame_given = false;
    // This looks at each argument, even one standing where a value belongs: "--seed --help" prints
    // the help. Of help and version, the one given first wins.
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            ParsedCommandLine help;
            help.kind = ParsedCommandLine::Kind::help;
            help.text = help_text();
            return help;
        }
        if (argument == "--version") {
            ParsedCommandLine version;
            // The version is returned as help too, being a text to print instead of a run.
            version.kind = ParsedCommandLine::Kind::help;
            version.text = std::string("organisms-explorer ") + ORGANISMS_VERSION + "\n";
            return version;
        }
    }
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        std::optional<std::string> value;
        // Splits "--seed=42" at the first equals sign, so "--set=NAME=VALUE" keeps NAME=VALUE
        // whole as its value. With "--seed=" the value is empty but present, and the next argument
        // is not taken in its place.
        if (const std::size_t equals = argument.find('=');
            equals != std::string::npos && argument.rfind("--", 0) == 0) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        if (argument == "--paused") {
            if (value) {
                return failure("--paused takes no value");
            }
            parsed.options.paused = true;
            continue;
        }
        // Names are checked before a value is sought, so an unknown last argument is reported as
        // unknown and not as lacking a value. The message quotes the argument as typed, with any
        // value attached.
        if (argument != "--seed" && argument != "--speed" && argument != "--frame" &&
            argument != "--set" && argument != "--rules") {
            return failure("unknown argument " + platform::quoted(argv[index]));
        }
        if (!value) {
            if (index + 1 >= argc) {
                return failure(argument + " needs a value");
            }
            // Moves the index on as well, so that the loop does not read the value as an option.
            value = argv[++index];
        }
        // Kept for later, because a rules file named further along must still be applied first.
        if (argument == "--set") {
            sets.push_back(*value);
        } else if (argument == "--rules") {
            if (!rules_file.empty()) {
                return failure("--rules given twice");
            }
            // An empty name stands for no file given, both in the test above and after the loop;
            // accepting one would silently skip the file.
            if (value->empty()) {
                return failure("--rules: the file name is empty");
            }
            rules_file = *value;
        } else if (argument == "--seed") {
            if (seed_given) {
                return failure("--seed given twice");
            }
            seed_given = true;
            parsed.options.seed = platform::parse_seed(*value);
            if (!parsed.options.seed) {
                return failure("--seed: " + platform::seed_refusal(*value));
            }
        } else if (argument == "--frame") {
            if (frame_given) {
                return failure("--frame given twice");
            }
            frame_given = true;
            const std::optional<std::int64_t> frame = parse_frame(*value);
            if (!frame) {
                return failure("--frame: expected a whole number from 1 to " +
                               std::to_string(max_start_frame) + ", not " +
                               platform::quoted(*value));
            }
            parsed.options.frame = *frame;
        } else {
            // Only --speed can reach this branch, the name check above having refused everything
            // not handled here.
            if (speed_given) {
                return failure("--speed given twice");
            }
            speed_given = true;
            const std::optional<int> speed = parse_speed(*value);
            if (!speed) {
                return failure("--speed: expected 1/4, 1/2, 1, 2, 4, 8, 16 or max, not " +
                               platform::quoted(*value));
            }
            parsed.options.speed = *speed;
        }
    }
    // The file first, then each --set over it.
    if (!rules_file.empty()) {
        // The rule functions answer with an empty string on success and otherwise with the
        // problem, which gets the option's name in front.
        if (std::string problem = variant::read_rules_file(parsed.options.variant, rules_file);
            !problem.empty()) {
            return failure("--rules " + problem);
        }
    }
    // Applied in the order given on the command line, stopping at the first one refused.
    for (const std::string& assignment : sets) {
        if (std::string problem = variant::set_rule(parsed.options.variant, assignment);
            !problem.empty()) {
            return failure("--set " + problem);
        }
    }
    // The rules are checked together only once all changes are in, so a state passed through on
    // the way is not judged. This also runs when no rule was changed.
    if (std::string problem = variant::check_rules(parsed.options.variant); !problem.empty()) {
        return failure(problem);
    }
    return parsed;
}

} // namespace explorer
