#include "run_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int status_bad_arguments = 2;
constexpr int status_failed = 1;

constexpr const char* run_usage =
    "usage: organisms-lab run --seed S --frames N [--log FILE] [--table FILE] [--png FILE]";

int fail_usage(const std::string& problem, const char* usage) {
    std::fprintf(stderr, "organisms-lab: %s\n%s\n", problem.c_str(), usage);
    return status_bad_arguments;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Headless, reproducible runs of the organisms simulation.", "organisms-lab"};
    app.require_subcommand(1);

    lab::RunOptions run_options;
    std::string log_path, table_path, png_path;
    CLI::App* run = app.add_subcommand("run", "One run from a seed, for a number of frames.");
    run->add_option("--seed", run_options.seed, "Generator seed in place of the time of day")
        ->required()
        ->check(CLI::Range(0, 65535));
    run->add_option("--frames", run_options.frames,
                    "Normal frames to run; the key test of the last finds a key")
        ->required()
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40));
    run->add_option("--log", log_path, "Write every platform call, one line each");
    run->add_option("--table", table_path, "Write the organism table after every frame, as CSV");
    run->add_option("--png", png_path, "Write the final screen as a PNG");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        return fail_usage(error.what(), run_usage);
    }

    if (run->parsed()) {
        if (!log_path.empty()) {
            run_options.log_path = log_path;
        }
        if (!table_path.empty()) {
            run_options.table_path = table_path;
        }
        if (!png_path.empty()) {
            run_options.png_path = png_path;
        }
        if (const std::string error = lab::run(run_options); !error.empty()) {
            return fail_usage(error, run_usage);
        }
    }
    return 0;
}
