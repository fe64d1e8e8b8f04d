#include "run_command.h"
#include "study_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int status_bad_arguments = 2;
constexpr int status_failed = 1;
constexpr int status_interrupted = 130; // as a shell reports a program ended by Ctrl-C

constexpr const char* run_usage =
    "usage: organisms-lab run --seed S --frames N [--log FILE] [--table FILE] [--png FILE]";
constexpr const char* study_usage = "usage: organisms-lab study --seeds FIRST-LAST --frames N "
                                    "[--jobs J] --out DIR [--plots] [--frames-table]";
constexpr const char* both_usages =
    "usage: organisms-lab run --seed S --frames N [--log FILE] [--table FILE] [--png FILE]\n"
    "       organisms-lab study --seeds FIRST-LAST --frames N [--jobs J] --out DIR [--plots] "
    "[--frames-table]";

int fail_usage(const std::string& problem, const char* usage) {
    std::fprintf(stderr, "organisms-lab: %s\n%s\n", problem.c_str(), usage);
    return status_bad_arguments;
}

// The usage line that fits a bad command line: that of the command it names, if any.
const char* usage_for(int argc, char** argv) {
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

int default_jobs() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? static_cast<int>(threads) : 1;
}

int run_study(const lab::StudyOptions& options) {
    const lab::StudyOutcome outcome = lab::study(options);
    switch (outcome.status) {
    case lab::StudyStatus::done:
        return 0;
    case lab::StudyStatus::bad_arguments:
        return fail_usage(outcome.message, study_usage);
    case lab::StudyStatus::failed:
        std::fprintf(stderr, "organisms-lab: %s\n", outcome.message.c_str());
        return status_failed;
    case lab::StudyStatus::interrupted:
        std::fprintf(stderr, "organisms-lab: %s\n", outcome.message.c_str());
        return status_interrupted;
    }
    return status_failed;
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

    lab::StudyOptions study_options;
    study_options.jobs = default_jobs();
    std::string seeds;
    CLI::App* study = app.add_subcommand(
        "study", "The run of every seed in a range, on every core: contest and trait statistics.");
    study->add_option("--seeds", seeds, "Seeds to run, FIRST-LAST (0 to 65535), e.g. 0-999")
        ->required()
        ->type_name("FIRST-LAST");
    study->add_option("--frames", study_options.frames, "Normal frames of each run, as for run")
        ->required()
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40));
    study->add_option("--jobs", study_options.jobs, "Worker threads; default: the hardware threads")
        ->type_name("J")
        ->check(CLI::Range(1, 4096));
    study
        ->add_option("--out", study_options.out_dir,
                     "Folder for contests.csv, summary.txt and the rest; made when missing")
        ->required()
        ->type_name("DIR");
    study->add_flag("--plots", study_options.plots, "Also draw the charts as PNG files");
    study->add_flag("--frames-table", study_options.frames_table,
                    "Also write frames.csv, one line per seed and frame (large)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        return fail_usage(error.what(), usage_for(argc, argv));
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
    if (study->parsed()) {
        if (const std::string error =
                lab::parse_seed_range(seeds, study_options.first_seed, study_options.last_seed);
            !error.empty()) {
            return fail_usage(error, study_usage);
        }
        return run_study(study_options);
    }
    return 0;
}
