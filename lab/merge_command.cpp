/*
 * Merges the folders of finished studies into one, working from their saved records and tables
 * rather than running anything again. Each folder is read into a Shard, the shards are sorted by
 * first seed, and check_shards then compares them, since it relies on that order. Totals and
 * living-chart data are summed in memory, while table rows are copied from the old folders
 * straight into the new one. Problems found before the output folder is opened return as bad
 * usage; later ones go through the folder's finish.
 */
#include "lab/merge_command.h"

#include "lab/csv_tables.h"
#include "lab/output_file.h"
#include "lab/stop_on_signal.h"
#include "lab/study_check.h"
#include "lab/study_folder.h"
#include "lab/study_json.h"

#include "variant/rule_table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace lab {

namespace {

// One input folder: the record feeds the checks and sums, while the path is kept for messages and
// for reopening its tables later.
struct Shard {
    std::string dir;
    StudyRecord record;
};

std::string seeds_of(const StudyTotals& totals) {
    return std::to_string(totals.first_seed) + "-" + std::to_string(totals.last_seed);
}

std::string read_shard(const std::string& dir, Shard& shard) {
    shard.dir = dir;
    return read_study_folder(dir, shard.record);
}

// The shards, in seed order, must be the parts of one study.
std::string check_shards(const std::vector<Shard>& shards) {
    // The shard with the lowest seeds, not the first one on the command line. Seeds are compared
    // between neighbours; everything else is compared with this shard, which is enough because
    // equality carries over.
    const Shard& first = shards.front();
    for (std::size_t index = 1; index < shards.size(); ++index) {
        const Shard& earlier = shards[index - 1];
        const Shard& shard = shards[index];
        const StudyTotals& a = earlier.record.totals;
        const StudyTotals& b = shard.record.totals;
        // Tested before the gap, whose message needs a range that runs upwards. After 1-100, a
        // shard 90-150 overlaps; without this test it would be reported as seeds 101-89 missing.
        // Passing it also means that last_seed + 1 below cannot overflow.
        if (b.first_seed <= a.last_seed) {
            return "seeds " + seeds_of(a) + " of " + earlier.dir + " and " + seeds_of(b) + " of " +
                   shard.dir + " overlap";
        }
        // After 1-100 the next shard must start at 101; one starting at 151 gives "seeds 101-150
        // are missing".
        if (b.first_seed != a.last_seed + 1) {
            return "seeds " + std::to_string(a.last_seed + 1) + "-" +
                   std::to_string(b.first_seed - 1) + " are missing between " + earlier.dir +
                   " and " + shard.dir;
        }
        if (b.frames != first.record.totals.frames) {
            return shard.dir + " has " + std::to_string(b.frames) + " frames per run, " +
                   first.dir + " " + std::to_string(first.record.totals.frames);
        }
        if (b.variant != first.record.totals.variant) {
            const auto named = [](const rules& variant) {
                const std::string text = variant::describe_rules(variant);
                return text.empty() ? std::string("the program's own") : text;
            };
            return shard.dir + " ran other rules (" + named(b.variant) + ") than " + first.dir +
                   " (" + named(first.record.totals.variant) + ")";
        }
        if (shard.record.plots != first.record.plots ||
            shard.record.frames_table != first.record.frames_table) {
            return shard.dir + " and " + first.dir +
                   " were asked for different outputs (--plots, --frames-table)";
        }
        if (shard.record.version != first.record.version) {
            return shard.dir + " was written by version " + shard.record.version + ", " +
                   first.dir + " by " + first.record.version;
        }
    }
    // The loop has shown that all versions are equal, so testing one covers them all, and a lone
    // shard is tested too.
    if (first.record.version != program_version()) {
        return first.dir + " was written by version " + first.record.version + ", this is " +
               program_version();
    }
    return {};
}

// Copies a table's rows, without its header line.
std::string append_rows(const std::string& dir, const char* name, std::FILE* to) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::FILE* from = std::fopen(path.c_str(), "rb");
    if (from == nullptr) {
        return "cannot read " + path.string();
    }
    // An int, so that EOF stays distinct from every byte value. A file without a newline is used
    // up here and adds no rows.
    int c = 0;
    while ((c = std::fgetc(from)) != EOF && c != '\n') {
    }
    char buffer[1 << 16];
    std::size_t length = 0;
    while ((length = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
        std::fwrite(buffer, 1, length, to);
    }
    // A read of zero bytes means either the end or an error; only the stream can tell which, so it
    // is asked before being closed.
    const bool failed = std::ferror(from) != 0;
    std::fclose(from);
    return failed ? "cannot read " + path.string() : std::string();
}

} // namespace

CommandOutcome merge(const MergeOptions& options) {
    if (options.out_dir.empty()) {
        return {CommandStatus::bad_usage, "--out: the output folder's name is empty"};
    }
    std::vector<Shard> shards(options.dirs.size());
    for (std::size_t index = 0; index < options.dirs.size(); ++index) {
        if (std::string problem = read_shard(options.dirs[index], shards[index]);
            !problem.empty()) {
            return {CommandStatus::bad_usage, problem};
        }
    }
    // check_shards takes the front element, so an empty list has to end here.
    if (shards.empty()) {
        return {CommandStatus::bad_usage, "no study folder to merge"};
    }
    // Row order in the merged tables follows from this too, whatever order the folders were given
    // in.
    std::stable_sort(shards.begin(), shards.end(), [](const Shard& a, const Shard& b) {
        return a.record.totals.first_seed < b.record.totals.first_seed;
    });
    if (std::string problem = check_shards(shards); !problem.empty()) {
        return {CommandStatus::bad_usage, problem};
    }
    const StudyRecord& first = shards.front().record;
    // Starts as a copy of the first shard's totals, so the loop begins at 1; starting at 0 would
    // count that shard twice.
    StudyTotals totals = first.totals;
    ChartData charts = first.charts;
    for (std::size_t index = 1; index < shards.size(); ++index) {
        const StudyRecord& part = shards[index].record;
        totals.add(part.totals);
        charts.add_living(part.charts.all_living);
    }
    // The copied chart data must refer to the merged sums, not to one shard's. It points at a
    // local, which lives until the summaries are written.
    charts.totals = &totals;
    StudyOptions study;
    study.first_seed = totals.first_seed;
    study.last_seed = totals.last_seed;
    study.frames = totals.frames;
    study.variant = totals.variant;
    study.out_dir = options.out_dir;
    study.plots = first.plots;
    study.frames_table = first.frames_table;
    study.wait = options.wait;
    if (study.plots && !charts_available()) {
        return {CommandStatus::bad_usage,
                "the folders have charts, but the plotting library has no PNG driver (install "
                "plplot-driver-cairo)"};
    }

    // Declared before the folder, so it is destroyed after it and still exists while the folder
    // cleans up.
    const StopOnSignal stop_on_signal;
    StudyFolder folder;
    std::string error = folder.open(study);
    // The first failure ends the copying and is kept in error, which also skips the summaries.
    for (std::size_t index = 0; index < shards.size() && error.empty(); ++index) {
        error = append_rows(shards[index].dir, "contests.csv", folder.files.contests);
        if (error.empty() && study.frames_table) {
            error = append_rows(shards[index].dir, "frames.csv", folder.files.frames);
        }
    }
    if (error.empty()) {
        error = write_study_summaries(study, totals, charts, folder.files, folder.outputs(),
                                      folder.pending);
    }
    return folder.finish(error);
}

} // namespace lab
