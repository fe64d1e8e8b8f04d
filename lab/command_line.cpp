#include "lab/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

namespace lab {
namespace {

// Far beyond any real run; it only keeps a mistyped huge number from running for ever.
constexpr std::int64_t max_frames = std::int64_t{1} << 40;

constexpr const char* both_usages =
    "usage: organisms-lab run --seed S --frames N [--log FILE] [--table FILE] [--png FILE]\n"
    "       organisms-lab study --seeds FIRST-LAST --frames N [--jobs J] --out DIR [--plots] "
    "[--frames-table]";

// Where the run's optional paths land first: CLI11 fills strings, an empty one means not given.
struct RunPaths {
    std::string log, table, png;
};

// The problem quotes the arguments, which may hold newlines.
ParsedCommand failure(const std::string& problem, const char* usage) {
    ParsedCommand parsed;
    parsed.text = one_line(problem);
    parsed.usage = usage;
    return parsed;
}

// The usage line that fits a bad command line: that of the command it names, if any.
const char* usage_for(int argc, const char* const* argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "run") == 0) {
            return run_usage;
        }
        if (std::strcmp(argv[index], "study") == 0) {
            return study_usage;
        }
    }
    return both_usages;
}

// Refuses what is not written in decimal before the range is checked, which would otherwise
// call it out of range; CLI11 reads 0x10 as hex and 010 as octal, so leading zeros are dropped.
const CLI::Validator whole_number(
    [](std::string& text) -> std::string {
        const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
        const bool digits =
            text.size() > sign && text.find_first_not_of("0123456789", sign) == std::string::npos;
        if (!digits) {
            return "expected a whole number, not " + (text.empty() ? "nothing" : text);
        }
        const std::size_t first_digit =
            std::min(text.find_first_not_of('0', sign), text.size() - 1);
        text.erase(sign, first_digit - sign);
        return {};
    },
    "");

int default_jobs() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? static_cast<int>(threads) : 1;
}

CLI::App* add_run(CLI::App& app, RunOptions& options, RunPaths& paths) {
    CLI::App* run = app.add_subcommand("run", "One run from a seed, for a number of frames.");
    run->add_option("--seed", options.seed, "Generator seed in place of the time of day")
        ->required()
        ->transform(whole_number)
        ->check(CLI::Range(0, 65535));
    run->add_option("--frames", options.frames,
                    "Normal frames to run; the key test of the last finds a key")
        ->required()
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{1}, max_frames));
    run->add_option("--log", paths.log, "Write every platform call, one line each");
    run->add_option("--table", paths.table, "Write the organism table after every frame, as CSV");
    run->add_option("--png", paths.png, "Write the final screen as a PNG");
    return run;
}

CLI::App* add_study(CLI::App& app, StudyOptions& options, std::string& seeds) {
    CLI::App* study = app.add_subcommand(
        "study", "The run of every seed in a range, on every core: contest and trait statistics.");
    study->add_option("--seeds", seeds, "Seeds to run, FIRST-LAST (0 to 65535), e.g. 0-999")
        ->required()
        ->type_name("FIRST-LAST");
    study->add_option("--frames", options.frames, "Normal frames of each run, as for run")
        ->required()
        ->type_name("N")
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{1}, max_frames));
    study->add_option("--jobs", options.jobs, "Worker threads; default: the hardware threads")
        ->type_name("J")
        ->transform(whole_number)
        ->check(CLI::Range(1, 4096));
    study
        ->add_option("--out", options.out_dir,
                     "Folder for contests.csv, summary.txt and the rest; made when missing")
        ->required()
        ->type_name("DIR");
    study->add_flag("--plots", options.plots, "Also draw the charts as PNG files");
    study->add_flag("--frames-table", options.frames_table,
                    "Also write frames.csv, one line per seed and frame (large)");
    return study;
}

std::optional<std::string> given(const std::string& path) {
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

} // namespace

ParsedCommand parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Headless, reproducible runs of the organisms simulation.", "organisms-lab"};
    app.require_subcommand(1);
    ParsedCommand parsed;
    RunPaths paths;
    std::string seeds;
    parsed.study_options.jobs = default_jobs();
    const CLI::App* run = add_run(app, parsed.run_options, paths);
    const CLI::App* study = add_study(app, parsed.study_options, seeds);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) { // --help, which CLI11 reports as an exception too
        std::ostringstream out, ignored;
        parsed.status = app.exit(help, out, ignored);
        parsed.kind = CommandKind::help;
        parsed.text = out.str();
        return parsed;
    } catch (const CLI::ParseError& error) {
        return failure(error.what(), usage_for(argc, argv));
    }

    if (run->parsed()) {
        // An empty name is a mistake, not a request to skip the file.
        for (const char* name : {"--log", "--table", "--png"}) {
            const CLI::Option* option = run->get_option(name);
            if (option->count() > 0 && option->as<std::string>().empty()) {
                return failure(std::string(name) + ": the file name is empty", run_usage);
            }
        }
        parsed.run_options.log_path = given(paths.log);
        parsed.run_options.table_path = given(paths.table);
        parsed.run_options.png_path = given(paths.png);
        parsed.kind = CommandKind::run;
    } else if (study->parsed()) {
        StudyOptions& options = parsed.study_options;
        if (const std::string error =
                parse_seed_range(seeds, options.first_seed, options.last_seed);
            !error.empty()) {
            return failure(error, study_usage);
        }
        parsed.kind = CommandKind::study;
    } else {
        return failure("A subcommand is required", both_usages); // CLI11 already makes sure
    }
    parsed.status = 0;
    return parsed;
}

std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        }
    }
    return line;
}

} // namespace lab
