#include "lab/study_command.h"
#include "lab/study_folder.h"

#include "lab/atlas.h"

#include "lab/csv_tables.h"
#include "lab/file_digest.h"
#include "lab/output_file.h"
#include "lab/stop_on_signal.h"
#include "lab/study_json.h"
#include "lab/study_plots.h"
#include "lab/study_progress.h"
#include "lab/study_run.h"
#include "lab/study_summary.h"

#include "platform/context.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lab {

namespace {

// Seeds are handed out in order, and a worker runs ahead of the writer by at most this many.
// A run that takes long (one that is followed far past its last frame) holds the writer up while
// the other workers go on; what waits meanwhile is a few contest rows a run, so they may go far
// ahead. Each run's frames.csv rows wait in a file of their own, so there they stay few.
std::size_t run_ahead_limit(int jobs, bool frames_table) {
    const auto workers = static_cast<std::size_t>(jobs);
    return frames_table ? 4 * workers + 4 : 256 * workers + 4;
}

// What a worker adds up of its runs, in any order: every total is a whole-number sum, so the
// workers' sums added together are the study's whatever the runs each one took.
struct WorkerSums {
    StudyTotals totals;
    std::vector<LivingTotals> living; // every bin of every run, as ChartData::all_living
};

// A finished run waiting for its turn to be written: its contests' rows and the first seed's
// chart line are all that must come out in seed order.
struct Finished {
    bool completed = false;
    std::vector<ContestRecord> contests;
    std::vector<LivingTotals> living_bins; // the first seed's only
    ScratchFile frame_rows;
    std::string error;
};

// Workers wait for room to run ahead, the writer for the next result in seed order: each side
// wakes only the other, and only one at a time, however many workers wait.
struct SharedWork {
    std::mutex mutex;
    std::condition_variable room;
    std::condition_variable delivered;
    std::size_t next_index = 0;
    std::size_t written = 0;
    std::map<std::size_t, Finished> finished;
};

void add_run(WorkerSums& sums, const SeedResult& result) {
    for (const ContestRecord& contest : result.contests) {
        sums.totals.add(contest);
    }
    add_selection(sums.totals.selection, result.selection);
    result.control.add_to(sums.totals.control);
    ++sums.totals.seeds;
}

void work(SharedWork& shared, const StudyOptions& options, const std::string& frames_path,
          std::int64_t bin_frames, StudySignals& signals, WorkerSums& sums) {
    const std::size_t count = std::size_t{options.last_seed} - options.first_seed + 1;
    const std::size_t ahead = run_ahead_limit(options.jobs, options.frames_table);
    const auto context = std::make_unique<platform::Context>();
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(shared.mutex);
            shared.room.wait(lock, [&] {
                return signals.stop.load() || shared.next_index >= count ||
                       shared.next_index < shared.written + ahead;
            });
            if (signals.stop.load() || shared.next_index >= count) {
                return;
            }
            index = shared.next_index++;
        }
        Finished done;
        SeedRequest request;
        request.seed = static_cast<std::uint16_t>(options.first_seed + index);
        request.frames = options.frames;
        request.bin_frames = bin_frames;
        // The first seed's bins are a chart's line of their own; every other run's go straight
        // into the worker's sum.
        request.living_sum = index == 0 ? nullptr : &sums.living;
        request.variant = options.variant;
        request.context = context.get();
        if (options.frames_table) {
            done.error = done.frame_rows.open(frames_path);
            request.frame_rows = done.frame_rows.stream();
        }
        if (done.error.empty()) {
            SeedResult result = study_seed(request, signals);
            done.completed = result.completed;
            add_run(sums, result);
            if (index == 0) {
                for (std::size_t bin = 0; bin < result.living_bins.size(); ++bin) {
                    sums.living[bin].add(result.living_bins[bin]);
                }
                done.living_bins = std::move(result.living_bins);
            }
            done.contests = std::move(result.contests);
        }
        {
            std::lock_guard lock(shared.mutex);
            shared.finished.emplace(index, std::move(done));
        }
        shared.delivered.notify_one(); // only the writer waits for it
    }
}

// Takes the results in seed order as the workers deliver them and writes them out. False when
// the study was stopped or failed; `error` then says why, if it was not a signal.
bool gather(SharedWork& shared, const StudyOptions& options, StudyThreads threads,
            StudySignals& signals, const StudyGathering& files, ChartData& charts,
            std::string& error) {
    const std::size_t count = std::size_t{options.last_seed} - options.first_seed + 1;
    std::optional<StudyProgress> progress;
    if (files.progress) {
        progress.emplace(static_cast<std::int64_t>(count), options.frames, threads,
                         options.progress);
    }
    for (std::size_t index = 0; index < count; ++index) {
        std::optional<Finished> done;
        while (!done) {
            std::unique_lock lock(shared.mutex);
            shared.delivered.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return signals.stop.load() || shared.finished.count(index) != 0;
            });
            // Asked unlocked: the question may wait (for an interpreter), the workers need not.
            lock.unlock();
            if (files.stop()) {
                signals.stop.store(true); // the workers look at this one between frames
            }
            lock.lock();
            if (signals.stop.load()) {
                return false;
            }
            if (const auto found = shared.finished.find(index); found != shared.finished.end()) {
                done = std::move(found->second);
                shared.finished.erase(found);
                ++shared.written;
            } else {
                lock.unlock();
                if (progress) {
                    progress->update(static_cast<std::int64_t>(index), signals.frames_done.load());
                }
            }
        }
        shared.room.notify_one(); // room for one more run ahead
        if (!done->error.empty()) {
            error = done->error;
            return false;
        }
        if (!done->completed) {
            return false;
        }
        const auto seed = static_cast<std::uint16_t>(options.first_seed + index);
        if (files.atlas != nullptr) {
            files.atlas->emplace_back().seed = seed;
        }
        for (const ContestRecord& contest : done->contests) {
            if (files.atlas != nullptr) {
                files.atlas->back().add(contest);
            }
            write_contest_row(files.contests, seed, contest);
            if (index == 0 && contest.contest > 1) {
                charts.first_seed_contest_starts.push_back(contest.first_frame);
            }
        }
        if (files.frames != nullptr) {
            if (std::string failure = done->frame_rows.append_to(files.frames); !failure.empty()) {
                error = failure;
                return false;
            }
        }
        if (index == 0) {
            charts.first_seed_living = std::move(done->living_bins);
        }
        if (progress) {
            progress->update(static_cast<std::int64_t>(index + 1), signals.frames_done.load());
        }
    }
    if (progress) {
        progress->finish(static_cast<std::int64_t>(count), signals.frames_done.load());
    }
    return true;
}

// Runs the workers and the writer; false when the study was stopped before the end.
bool run_workers(const StudyOptions& options, std::int64_t bin_frames, StudySignals& signals,
                 const StudyGathering& files, StudyTotals& totals, ChartData& charts,
                 std::string& error) {
    SharedWork shared;
    // Sized before any worker starts, so that each one's sums stay where it was given them.
    std::vector<WorkerSums> sums(static_cast<std::size_t>(options.jobs));
    for (WorkerSums& part : sums) {
        part.living.resize(static_cast<std::size_t>(
            bin_frames > 0 ? (options.frames + bin_frames - 1) / bin_frames : 0));
    }
    std::vector<std::thread> workers;
    for (int job = 0; job < options.jobs; ++job) {
        try {
            workers.emplace_back(work, std::ref(shared), std::cref(options),
                                 std::cref(files.frames_path), bin_frames, std::ref(signals),
                                 std::ref(sums[static_cast<std::size_t>(job)]));
        } catch (const std::system_error& failure) {
            if (workers.empty()) {
                error = std::string("cannot start a worker thread: ") + failure.what();
                return false;
            }
            break; // fewer workers only make the study slower
        }
    }
    const bool complete = gather(shared, options, {static_cast<int>(workers.size()), options.jobs},
                                 signals, files, charts, error);
    if (!complete) {
        {
            std::lock_guard lock(shared.mutex);
            signals.stop.store(true);
        }
        shared.room.notify_all();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (complete) {
        for (WorkerSums& part : sums) {
            part.totals.last_seed = totals.last_seed;
            totals.add(part.totals);
            charts.add_living(part.living);
        }
    }
    return complete;
}

void remove_charts(const std::vector<PendingChart>& charts) {
    for (const PendingChart& chart : charts) {
        std::remove(chart.temporary.c_str());
    }
}

// The files an earlier study left in `dir` that this one does not write again and that are
// still as that study wrote them, by the manifest of its summary.json: a file of the same name
// that is not (the user's own, or one changed since) is no study's to take away. A study takes
// the others away, so that the folder holds one study only.
std::vector<std::string> earlier_study_files(const std::filesystem::path& dir,
                                             const std::vector<std::string>& written) {
    std::vector<std::string> unchanged;
    std::vector<ManifestEntry> manifest;
    if (!read_manifest((dir / "summary.json").string(), manifest)) {
        return unchanged;
    }
    const std::vector<std::string> names = manifest_file_names(true, true, true);
    const auto among = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (const ManifestEntry& entry : manifest) {
        FileDigest digest;
        std::string error;
        if (among(names, entry.name) && !among(written, entry.name) &&
            digest_of_file((dir / entry.name).string(), digest, error) && digest == entry.digest) {
            unchanged.push_back(entry.name);
        }
    }
    return unchanged;
}

// Writes the table's header through a digest that the manifest will give.
std::string open_table(OutputSet& outputs, const std::string& path, const char* header,
                       std::FILE*& stream, std::unique_ptr<DigestingStream>& digest) {
    std::FILE* file = nullptr;
    if (std::string error = outputs.open(path, file); !error.empty()) {
        return error;
    }
    digest = std::make_unique<DigestingStream>(file);
    stream = digest->stream();
    if (stream == nullptr) {
        return "cannot write " + path + ": no SHA-256 digest available";
    }
    write_header(stream, header);
    return {};
}

// Opens the folder's files in the set, with the tables' headers written, and marks an earlier
// study's files that this one does not write again for removal. Empty string on success.
std::string open_study_outputs(const StudyOptions& options, OutputSet& outputs, StudyFiles& files) {
    const std::filesystem::path dir(options.out_dir);
    const std::vector<std::string> earlier =
        earlier_study_files(dir, manifest_file_names(options.frames_table, options.plots,
                                                     !options.atlas_explorer.empty()));
    if (std::string error = open_table(outputs, (dir / "contests.csv").string(), contests_header,
                                       files.contests, files.contests_digest);
        !error.empty()) {
        return error;
    }
    if (options.frames_table) {
        files.frames_path = (dir / "frames.csv").string();
        if (std::string error = open_table(outputs, files.frames_path, frames_header, files.frames,
                                           files.frames_digest);
            !error.empty()) {
            return error;
        }
    }
    if (!options.atlas_explorer.empty()) {
        if (std::string error = outputs.open((dir / "atlas.html").string(), files.atlas);
            !error.empty()) {
            return error;
        }
    }
    if (std::string error = outputs.open((dir / "summary.txt").string(), files.summary);
        !error.empty()) {
        return error;
    }
    if (std::string error = outputs.open((dir / "summary.json").string(), files.summary_json);
        !error.empty()) {
        return error;
    }
    for (const std::string& name : earlier) {
        outputs.remove_at_commit((dir / name).string());
    }
    // The summary is printed too; a lost one fails the study, as a lost file would.
    return outputs.open("-", files.standard_output);
}

} // namespace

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
        return "cannot write into " + path + ": Not a directory";
    }
    return {};
}

void remove_made(const std::vector<std::filesystem::path>& made) {
    std::error_code error;
    for (auto step = made.rbegin(); step != made.rend(); ++step) {
        std::filesystem::remove(*step, error);
    }
}

std::vector<std::string> manifest_file_names(bool frames_table, bool plots, bool atlas) {
    std::vector<std::string> names = {"contests.csv"};
    if (frames_table) {
        names.emplace_back("frames.csv");
    }
    names.emplace_back("summary.txt");
    if (plots) {
        names.insert(names.end(), std::begin(chart_names), std::end(chart_names));
    }
    if (atlas) {
        names.emplace_back("atlas.html");
    }
    return names;
}

StudyRecord study_record(const StudyOptions& options, const StudyTotals& totals,
                         const ChartData& charts) {
    StudyRecord record;
    record.totals = totals;
    record.charts = charts;
    record.charts.totals = nullptr;
    record.plots = options.plots;
    record.frames_table = options.frames_table;
    record.version = program_version();
    return record;
}

std::string write_study_summaries(const StudyOptions& options, const StudyTotals& totals,
                                  const ChartData& charts, const StudyFiles& files,
                                  OutputSet& outputs, std::vector<PendingChart>& pending) {
    const std::string summary = summary_text(totals);
    std::fputs(summary.c_str(), files.summary);
    if (options.print_summary) {
        std::fputs(summary.c_str(), files.standard_output);
    }
    StudyRecord record = study_record(options, totals, charts);
    record.manifest.push_back({"contests.csv", files.contests_digest->digest()});
    if (files.frames_digest != nullptr) {
        record.manifest.push_back({"frames.csv", files.frames_digest->digest()});
    }
    record.manifest.push_back({"summary.txt", digest_of_text(summary)});
    std::string error;
    if (options.plots) {
        error = draw_study_charts(options.out_dir, charts, pending);
        for (const PendingChart& chart : pending) {
            ManifestEntry entry{std::filesystem::path(chart.path).filename().string(), {}};
            std::string reason;
            if (error.empty() && !digest_of_file(chart.temporary, entry.digest, reason)) {
                error = "cannot write " + chart.path + ": " + reason;
            }
            record.manifest.push_back(entry);
            if (error.empty()) {
                error = outputs.adopt(chart.temporary, chart.path);
            }
        }
        if (error.empty()) {
            pending.clear(); // the set has them now
        }
    }
    if (files.atlas != nullptr) {
        record.manifest.push_back({"atlas.html", files.atlas_digest});
    }
    std::fputs(summary_json(record).c_str(), files.summary_json);
    return error;
}

std::string StudyFolder::open(const StudyOptions& options) {
    std::string error = prepare_directory(options.out_dir, made_);
    // The folder is this command's alone from here to the end, so that no other leaves its files
    // among these.
    outputs_->wait_for_folders(options.wait);
    if (error.empty()) {
        error = outputs_->own_folder(options.out_dir);
    }
    if (error.empty()) {
        error = open_study_outputs(options, *outputs_, files);
    }
    return error;
}

CommandOutcome StudyFolder::give_up(const CommandOutcome& outcome) {
    remove_charts(pending);
    outputs_.reset(); // drops the temporary files before their folder goes
    remove_made(made_);
    return outcome;
}

CommandOutcome StudyFolder::stopped(const std::string& error) const {
    if (!error.empty()) {
        return {CommandStatus::failed, error};
    }
    if (outputs_->write_failed()) {
        return {CommandStatus::failed, outputs_->write_error()};
    }
    return {CommandStatus::interrupted, StopOnSignal::message()};
}

CommandOutcome StudyFolder::finish(std::string error) {
    if (StopOnSignal::requested()) {
        return give_up(stopped({}));
    }
    if (error.empty()) {
        error = outputs_->commit();
    }
    if (!error.empty()) {
        return give_up(StopOnSignal::requested() ? stopped({})
                                                 : CommandOutcome{CommandStatus::failed, error});
    }
    return {};
}

bool run_study(const StudyOptions& options, const StudyGathering& gathering, StudyTotals& totals,
               ChartData& charts, std::string& error) {
    const std::int64_t bin_frames = bin_frames_for(options.frames);
    const std::int64_t seeds = std::int64_t{options.last_seed} - options.first_seed + 1;
    // More threads than seeds or than the machine runs at once would only wait.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    StudyOptions effective = options;
    effective.jobs = static_cast<int>(
        std::min<std::int64_t>({options.jobs, seeds, static_cast<std::int64_t>(hardware)}));
    effective.jobs = std::max(effective.jobs, 1);
    StudySignals signals;
    totals = StudyTotals{};
    totals.first_seed = options.first_seed;
    totals.last_seed = options.last_seed;
    totals.frames = options.frames;
    totals.variant = options.variant;
    charts = ChartData{};
    charts.first_seed = options.first_seed;
    charts.frames = options.frames;
    charts.bin_frames = bin_frames;
    charts.totals = &totals;
    return run_workers(effective, bin_frames, signals, gathering, totals, charts, error);
}

CommandOutcome study(const StudyOptions& options) {
    if (options.plots && !charts_available()) {
        return {CommandStatus::bad_usage,
                "--plots: the plotting library has no PNG driver (install plplot-driver-cairo)"};
    }
    if (options.out_dir.empty()) {
        return {CommandStatus::bad_usage, "--out: the output folder's name is empty"};
    }
    // Its closing line goes there: lost, it fails the study, as any lost output would.
    if (closed_at_start(STDERR_FILENO)) {
        return {CommandStatus::failed, "cannot write standard error: Bad file descriptor"};
    }
    // From here to the last rename, a signal lets the study discard what it has begun.
    const StopOnSignal stop_on_signal;
    StudyFolder folder;
    std::string error = folder.open(options);
    if (!error.empty()) {
        return folder.finish(error); // gives up, for the signal or the error
    }

    StudyGathering gathering;
    gathering.contests = folder.files.contests;
    gathering.frames = folder.files.frames;
    gathering.frames_path = folder.files.frames_path;
    const OutputSet& outputs = folder.outputs();
    gathering.stop = [&outputs] { return StopOnSignal::requested() || outputs.write_failed(); };
    std::vector<AtlasSeed> atlas_rows;
    if (folder.files.atlas != nullptr) {
        gathering.atlas = &atlas_rows;
    }
    StudyTotals totals;
    ChartData charts;
    if (!run_study(options, gathering, totals, charts, error)) {
        return folder.give_up(folder.stopped(error));
    }
    if (folder.files.atlas != nullptr) {
        const AtlasHeader header{options.first_seed, options.last_seed, options.frames,
                                 options.atlas_explorer};
        const std::string page = atlas_html(header, atlas_rows);
        std::fputs(page.c_str(), folder.files.atlas);
        folder.files.atlas_digest = digest_of_text(page);
    }
    return folder.finish(write_study_summaries(options, totals, charts, folder.files,
                                               folder.outputs(), folder.pending));
}

} // namespace lab
