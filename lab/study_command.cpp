#include "lab/study_command.h"

#include "lab/output_file.h"
#include "lab/stop_on_signal.h"
#include "lab/study_plots.h"
#include "lab/study_progress.h"
#include "lab/study_run.h"
#include "lab/study_summary.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace lab {

namespace {

// Charts need no more points than a screen has pixels across; up to this many frames per run,
// every frame is a point of its own.
constexpr std::int64_t chart_points = 10000;

constexpr const char* contests_header =
    "seed,contest,first_frame,frames,finished,births,deaths,peak_population,survivors,"
    "survivor_size,survivor_color,survivor_trait0,survivor_trait1,survivor_trait2,"
    "survivor_trait3,survivor_founder";

// Creates the folder when missing; records what it created so that a failure can take it away.
std::string prepare_directory(const std::string& path, std::vector<std::filesystem::path>& made) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty()) {
        return "--out: the output folder's name is empty";
    }
    fs::path missing = fs::absolute(path, error);
    std::vector<fs::path> to_make;
    while (!missing.empty() && !fs::exists(missing, error)) {
        to_make.push_back(missing);
        if (missing == missing.parent_path()) {
            break;
        }
        missing = missing.parent_path();
    }
    for (auto step = to_make.rbegin(); step != to_make.rend(); ++step) {
        if (!fs::create_directory(*step, error) && error) {
            return "cannot create " + path + ": " + error.message();
        }
        made.push_back(*step);
    }
    if (!fs::is_directory(path, error)) {
        return "cannot write into " + path + ": not a folder";
    }
    return {};
}

void remove_made(const std::vector<std::filesystem::path>& made) {
    std::error_code error;
    for (auto step = made.rbegin(); step != made.rend(); ++step) {
        std::filesystem::remove(*step, error);
    }
}

void write_optional(std::FILE* file, bool present, std::int64_t value) {
    if (present) {
        std::fprintf(file, "%lld", static_cast<long long>(value));
    }
}

void write_contest_row(std::FILE* file, std::uint16_t seed, const ContestRecord& contest) {
    std::fprintf(file, "%u,%lld,%lld,%lld,%d,%lld,%lld,%lld,", static_cast<unsigned>(seed),
                 static_cast<long long>(contest.contest),
                 static_cast<long long>(contest.first_frame),
                 static_cast<long long>(contest.frames), contest.finished ? 1 : 0,
                 static_cast<long long>(contest.births), static_cast<long long>(contest.deaths),
                 static_cast<long long>(contest.peak_population));
    // Survivor columns stay empty where there is nothing to say, which pandas reads as missing.
    write_optional(file, contest.finished, contest.has_survivor ? 1 : 0);
    const bool has = contest.has_survivor;
    const OrganismTraits& survivor = contest.survivor;
    const std::int64_t fields[] = {survivor.size,     survivor.color,    survivor.trait[0],
                                   survivor.trait[1], survivor.trait[2], survivor.trait[3],
                                   survivor.founder};
    for (std::int64_t field : fields) {
        std::fputc(',', file);
        write_optional(file, has, field);
    }
    std::fputc('\n', file);
}

// Seeds are handed out in order, and a worker runs ahead of the writer by at most this many, so
// that finished runs waiting for an earlier one stay few.
std::size_t run_ahead_limit(int jobs) {
    return 4 * static_cast<std::size_t>(jobs) + 4;
}

struct SharedWork {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next_index = 0;
    std::size_t written = 0;
    std::map<std::size_t, SeedResult> finished;
};

void work(SharedWork& shared, const StudyOptions& options, std::int64_t bin_frames,
          StudySignals& signals) {
    const std::size_t count = std::size_t{options.last_seed} - options.first_seed + 1;
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&] {
                return signals.stop.load() || shared.next_index >= count ||
                       shared.next_index < shared.written + run_ahead_limit(options.jobs);
            });
            if (signals.stop.load() || shared.next_index >= count) {
                return;
            }
            index = shared.next_index++;
        }
        SeedRequest request;
        request.seed = static_cast<std::uint16_t>(options.first_seed + index);
        request.frames = options.frames;
        request.frame_rows = options.frames_table;
        request.bin_frames = bin_frames;
        SeedResult result = study_seed(request, signals);
        {
            std::lock_guard lock(shared.mutex);
            shared.finished.emplace(index, std::move(result));
        }
        shared.changed.notify_all();
    }
}

void add_bins(std::vector<LivingTotals>& sum, const std::vector<LivingTotals>& bins) {
    sum.resize(bins.size());
    for (std::size_t b = 0; b < bins.size(); ++b) {
        sum[b].population += bins[b].population;
        for (int h = 0; h < trait_count; ++h) {
            sum[b].carriers[h] += bins[b].carriers[h];
        }
    }
}

struct Outputs {
    OutputFile contests;
    OutputFile frames;
    OutputFile summary;
};

// Takes the results in seed order as the workers deliver them and writes them out. False when
// the study was stopped.
bool gather(SharedWork& shared, const StudyOptions& options, StudySignals& signals,
            Outputs& outputs, StudyTotals& totals, ChartData& charts) {
    const std::size_t count = std::size_t{options.last_seed} - options.first_seed + 1;
    StudyProgress progress(static_cast<std::int64_t>(count), options.frames, options.jobs);
    for (std::size_t index = 0; index < count; ++index) {
        std::optional<SeedResult> result;
        while (!result) {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return signals.stop.load() || shared.finished.count(index) != 0;
            });
            if (StopOnSignal::requested()) {
                signals.stop.store(true); // the workers look at this one between frames
            }
            if (signals.stop.load()) {
                return false;
            }
            if (const auto found = shared.finished.find(index); found != shared.finished.end()) {
                result = std::move(found->second);
                shared.finished.erase(found);
                ++shared.written;
            } else {
                lock.unlock();
                progress.update(static_cast<std::int64_t>(index), signals.frames_done.load());
            }
        }
        shared.changed.notify_all();
        if (!result->completed) {
            return false;
        }
        for (const ContestRecord& contest : result->contests) {
            write_contest_row(outputs.contests.stream(), result->seed, contest);
            totals.add(contest);
            if (index == 0 && contest.contest > 1) {
                charts.first_seed_contest_starts.push_back(contest.first_frame);
            }
        }
        if (outputs.frames.is_open()) {
            std::fwrite(result->frame_rows.data(), 1, result->frame_rows.size(),
                        outputs.frames.stream());
        }
        if (index == 0) {
            charts.first_seed_living = result->living_bins;
        }
        add_bins(charts.all_living, result->living_bins);
        ++totals.seeds;
        progress.update(static_cast<std::int64_t>(index + 1), signals.frames_done.load());
    }
    progress.finish(static_cast<std::int64_t>(count), signals.frames_done.load());
    return true;
}

std::string open_outputs(const StudyOptions& options, Outputs& outputs) {
    const std::filesystem::path dir(options.out_dir);
    if (std::string error = outputs.contests.open((dir / "contests.csv").string());
        !error.empty()) {
        return error;
    }
    std::fprintf(outputs.contests.stream(), "%s\n", contests_header);
    if (options.frames_table) {
        if (std::string error = outputs.frames.open((dir / "frames.csv").string());
            !error.empty()) {
            return error;
        }
        std::fprintf(outputs.frames.stream(), "%s\n", frames_header);
    }
    return outputs.summary.open((dir / "summary.txt").string());
}

// Runs the workers and the writer; false when the study was stopped before the end.
bool run_workers(const StudyOptions& options, std::int64_t bin_frames, StudySignals& signals,
                 Outputs& outputs, StudyTotals& totals, ChartData& charts, std::string& error) {
    SharedWork shared;
    std::vector<std::thread> workers;
    for (int job = 0; job < options.jobs; ++job) {
        try {
            workers.emplace_back(work, std::ref(shared), std::cref(options), bin_frames,
                                 std::ref(signals));
        } catch (const std::system_error& failure) {
            if (workers.empty()) {
                error = std::string("cannot start a worker thread: ") + failure.what();
                return false;
            }
            break; // fewer workers only make the study slower
        }
    }
    const bool complete = gather(shared, options, signals, outputs, totals, charts);
    if (!complete) {
        signals.stop.store(true);
        shared.changed.notify_all();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return complete;
}

// Puts every output in place, or, when one cannot be, takes back those already put in place.
std::string commit_all(Outputs& outputs, std::vector<PendingChart>& charts) {
    OutputFile* const files[] = {&outputs.contests, &outputs.frames, &outputs.summary};
    std::string error;
    std::size_t files_done = 0;
    std::size_t charts_done = 0;
    for (; files_done < std::size(files) && error.empty(); ++files_done) {
        error = files[files_done]->commit();
    }
    for (; charts_done < charts.size() && error.empty(); ++charts_done) {
        std::error_code failure;
        std::filesystem::rename(charts[charts_done].temporary, charts[charts_done].path, failure);
        if (failure) {
            error = "cannot write " + charts[charts_done].path + ": " + failure.message();
        }
    }
    if (error.empty()) {
        charts.clear();
        return {};
    }
    for (std::size_t file = 0; file < files_done; ++file) {
        files[file]->withdraw();
    }
    for (std::size_t chart = 0; chart + 1 < charts_done; ++chart) {
        std::remove(charts[chart].path.c_str());
    }
    return error;
}

void remove_charts(const std::vector<PendingChart>& charts) {
    for (const PendingChart& chart : charts) {
        std::remove(chart.temporary.c_str());
    }
}

} // namespace

std::string parse_seed_range(const std::string& text, std::uint16_t& first, std::uint16_t& last) {
    const auto read = [](const char* begin, const char* end, std::uint16_t& seed) {
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (begin == end || error != std::errc() || stop != end || value > 65535) {
            return false;
        }
        seed = static_cast<std::uint16_t>(value);
        return true;
    };
    const std::string expected =
        "--seeds " + text + ": expected FIRST-LAST, two seeds from 0 to 65535 (e.g. 0-999)";
    if (text.empty()) {
        return "--seeds: the seed range is empty; expected FIRST-LAST, e.g. 0-999";
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!read(begin, end, first)) {
            return expected;
        }
        last = first;
        return {};
    }
    if (!read(begin, begin + dash, first) || !read(begin + dash + 1, end, last)) {
        return expected;
    }
    if (first > last) {
        return "--seeds " + text + ": the range is empty, FIRST is above LAST";
    }
    return {};
}

StudyOutcome study(const StudyOptions& options) {
    if (options.plots && !charts_available()) {
        return {StudyStatus::bad_arguments,
                "--plots: the plotting library has no PNG driver (install plplot-driver-cairo)"};
    }
    std::vector<std::filesystem::path> made;
    std::optional<Outputs> opened;
    opened.emplace();
    std::string error = prepare_directory(options.out_dir, made);
    if (error.empty()) {
        error = open_outputs(options, *opened);
    }
    if (!error.empty()) {
        opened.reset(); // drops the temporary files before their folder goes
        remove_made(made);
        return {StudyStatus::bad_arguments, error};
    }
    Outputs& outputs = *opened;
    std::vector<PendingChart> pending;
    // A study that does not finish takes back all it made, the folders it created too.
    const auto give_up = [&](StudyStatus status, const std::string& message) -> StudyOutcome {
        remove_charts(pending);
        opened.reset(); // drops the temporary files before their folder goes
        remove_made(made);
        return {status, message};
    };

    const std::int64_t bin_frames = (options.frames + chart_points - 1) / chart_points;
    const std::int64_t seeds = std::int64_t{options.last_seed} - options.first_seed + 1;
    StudyOptions effective = options;
    effective.jobs = static_cast<int>(std::min<std::int64_t>(options.jobs, seeds));
    StudySignals signals;
    StudyTotals totals;
    totals.first_seed = options.first_seed;
    totals.last_seed = options.last_seed;
    totals.frames = options.frames;
    ChartData charts;
    charts.first_seed = options.first_seed;
    charts.frames = options.frames;
    charts.bin_frames = bin_frames;
    charts.totals = &totals;
    // From here to the last rename, a signal lets the study discard what it has begun.
    const StopOnSignal stop_on_signal;
    const bool complete =
        run_workers(effective, bin_frames, signals, outputs, totals, charts, error);
    if (!complete && !error.empty()) {
        return give_up(StudyStatus::failed, error);
    }
    const std::string summary = summary_text(totals);
    if (complete) {
        std::fputs(summary.c_str(), outputs.summary.stream());
        if (options.plots) {
            error = draw_study_charts(options.out_dir, charts, pending);
        }
    }
    if (signals.stop.load() || StopOnSignal::requested()) {
        return give_up(StudyStatus::interrupted, "interrupted: no file written");
    }
    if (error.empty()) {
        error = commit_all(outputs, pending);
    }
    if (!error.empty()) {
        return give_up(StudyStatus::failed, error);
    }
    remove_charts(pending);
    std::fputs(summary.c_str(), stdout);
    return {};
}

} // namespace lab
