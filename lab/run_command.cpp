#include "lab/run_command.h"

#include "lab/csv_tables.h"
#include "lab/event_rows.h"
#include "lab/output_file.h"
#include "lab/stop_on_signal.h"
#include "lab/study_progress.h"

#include "lineage/lineage.h"
#include "platform/call_log.h"
#include "platform/context.h"
#include "platform/gif_writer.h"
#include "platform/headless_backend.h"
#include "platform/png_writer.h"
#include "sim/simulation.h"
#include "variant/rule_table.h"

#include <algorithm>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lab {

namespace {

// The pause of a normal frame lasts this long; the GIF's frames are shown as long as the run's.
constexpr std::uint32_t frame_pause_milliseconds = 30;

struct RunState {
    platform::HeadlessBackend* backend = nullptr;
    const std::function<bool()>* stop = nullptr;
    RunProgress* progress = nullptr; // null when not shown
    std::FILE* table = nullptr;
    std::int64_t frames_wanted = 0;
    std::int64_t frame = 0;
    std::int64_t contest = 0;
    std::int16_t slots = slot_count;
    bool interrupted = false;
    // --events, --phylogeny
    EventRows* events = nullptr;
    PhylogenyRows* phylogeny = nullptr;
    // --gif
    platform::GifWriter* gif = nullptr;
    std::int64_t gif_every = 1;
    bool frame_paused = true; // the next wait is a normal frame's pause, not the survivor's
    bool gif_failed = false;
};

// Passes everything to the headless backend, and gives the GIF the screen at each pause that
// it takes: every gif_every-th frame's, and each survivor screen's ten seconds.
class RecordingBackend final : public platform::Backend {
  public:
    RecordingBackend(platform::HeadlessBackend& inner, RunState& state)
        : inner_(inner), state_(state) {}

    bool open_screen() override { return inner_.open_screen(); }
    void close_screen() override { inner_.close_screen(); }
    void wait(const platform::Screen& screen, bool changed, std::uint32_t milliseconds) override {
        const bool survivor = !state_.frame_paused;
        state_.frame_paused = false;
        if (survivor || state_.frame % state_.gif_every == 0) {
            if (!state_.gif_failed && !state_.gif->show(screen, inner_.elapsed_milliseconds())) {
                state_.gif_failed = true;
                inner_.press_key(); // no use running on
            }
        }
        inner_.wait(screen, changed, milliseconds);
    }
    bool key_waiting() override { return inner_.key_waiting(); }
    std::int64_t seconds_now() override { return inner_.seconds_now(); }

  private:
    platform::HeadlessBackend& inner_;
    RunState& state_;
};

void on_contest_seeded(void* user, const organism*) {
    auto& state = *static_cast<RunState*>(user);
    ++state.contest;
    if (state.events != nullptr) {
        state.events->contest_seeded();
    }
    if (state.phylogeny != nullptr) {
        state.phylogeny->contest_seeded();
    }
}

void on_born(void* user, std::int16_t k, std::int16_t, std::int16_t, const organism&) {
    auto& state = *static_cast<RunState*>(user);
    if (state.events != nullptr) {
        state.events->born(k);
    }
    if (state.phylogeny != nullptr) {
        state.phylogeny->born(k);
    }
}

void on_died(void* user, std::int16_t slot, std::int16_t) {
    auto& state = *static_cast<RunState*>(user);
    if (state.events != nullptr) {
        state.events->died(slot);
    }
    if (state.phylogeny != nullptr) {
        state.phylogeny->died(slot);
    }
}

void on_frame_done(void* user, const organism* aaa) {
    auto& state = *static_cast<RunState*>(user);
    ++state.frame;
    if (state.events != nullptr) {
        state.events->frame_done();
    }
    state.frame_paused = true;
    if (state.table != nullptr) {
        write_table_rows(state.table, state.contest, state.frame, aaa, state.slots);
    }
    if (state.progress != nullptr) {
        state.progress->update(state.frame);
    }
    if (state.frame == state.frames_wanted) {
        state.backend->press_key();
    } else if (!state.interrupted && (*state.stop)()) {
        // A waiting key ends the run at this frame's key test, as it would any run.
        state.interrupted = true;
        state.backend->press_key();
    }
}

// Two outputs on one file would overwrite each other; names are compared by what they name, so
// that "x", "./x", a link to x or a hard link of x count as the same. A device may take two.
std::string same_output_twice(const RunOptions& options) {
    for (std::size_t a = 0; a < run_output_count; ++a) {
        for (std::size_t b = a + 1; b < run_output_count; ++b) {
            const auto& first = options.*run_outputs[a].path;
            const auto& second = options.*run_outputs[b].path;
            if (!first || !second) {
                continue;
            }
            if (const std::string identity = output_identity(*first);
                !identity.empty() && identity == output_identity(*second)) {
                return std::string(run_outputs[a].option) + " and " + run_outputs[b].option +
                       " name the same file, " + *second;
            }
        }
    }
    return {};
}

// Why the run stopped early: a failed write (a full disk, a pipe whose reader went) is a file
// error even when it came with SIGPIPE; anything else is the signal.
CommandOutcome stopped(const OutputSet& outputs) {
    if (outputs.write_failed()) {
        return {CommandStatus::failed, outputs.write_error()};
    }
    return {CommandStatus::interrupted, StopOnSignal::message()};
}

} // namespace

RunEnd run_into(const RunOptions& options, const RunStreams& streams,
                const std::function<bool()>& stop, bool progress, platform::Screen* picture) {
    // A variant's files say so on their first line, where the program's have none; readers
    // skip it as a comment.
    const std::string variant = variant::describe_rules(options.variant);
    for (std::FILE* file : {streams.log, streams.table, streams.events, streams.phylogeny}) {
        if (file != nullptr && !variant.empty()) {
            std::fprintf(file, "# rules: %s\n", variant.c_str());
        }
    }
    if (streams.table != nullptr) {
        write_header(streams.table, table_header);
    }
    if (streams.events != nullptr) {
        write_header(streams.events, events_header);
    }
    if (streams.phylogeny != nullptr) {
        write_header(streams.phylogeny, phylogeny_header);
    }
    platform::GifWriter gif;
    // The pictures name a variant too, as their formats' comments.
    const std::string rules_comment = variant.empty() ? std::string() : "rules: " + variant;
    if (streams.gif != nullptr && !gif.open(streams.gif, rules_comment)) {
        return RunEnd::gif_failed;
    }

    platform::HeadlessBackend backend(options.seed);
    platform::Context context;
    context.backend = &backend;
    std::optional<platform::CallLog> call_log;
    if (streams.log != nullptr) {
        call_log.emplace(streams.log);
        context.observer = &*call_log;
    }
    std::optional<RunProgress> shown_progress;
    RunState state;
    if (progress) {
        state.progress = &shown_progress.emplace(options.frames, options.progress);
    }
    state.backend = &backend;
    state.stop = &stop;
    state.table = streams.table;
    state.frames_wanted = options.frames;
    simulation_observer observer;
    observer.user = &state;
    observer.contest_seeded = on_contest_seeded;
    observer.frame_done = on_frame_done;
    // The lineage only reads the simulation's events; without --events or --phylogeny the run
    // needs none.
    lineage::Tracker tracker(false, options.variant.slots);
    EventRows event_rows(streams.events, tracker);
    PhylogenyRows phylogeny_rows(streams.phylogeny, tracker);
    state.slots = options.variant.slots;
    simulation_observer chained = observer;
    if (streams.events != nullptr || streams.phylogeny != nullptr) {
        state.events = streams.events != nullptr ? &event_rows : nullptr;
        state.phylogeny = streams.phylogeny != nullptr ? &phylogeny_rows : nullptr;
        observer.born = on_born;
        observer.died = on_died;
        chained = tracker.observer(&observer);
    }
    RecordingBackend recording(backend, state);
    if (streams.gif != nullptr) {
        state.gif = &gif;
        state.gif_every = options.gif_every;
        context.backend = &recording;
    }
    {
        platform::ContextBinding binding(context);
        run_simulation(&chained, options.variant);
    }
    if (picture != nullptr) {
        *picture = context.screen;
    }

    if (state.interrupted) {
        return RunEnd::stopped;
    }
    if (streams.phylogeny != nullptr) {
        phylogeny_rows.run_ended();
    }
    // The last frame has no pause: the picture the run ends on is shown as long as the others.
    if (streams.gif != nullptr &&
        (state.gif_failed || !gif.show(context.screen, backend.elapsed_milliseconds()) ||
         !gif.finish(static_cast<std::uint32_t>(frame_pause_milliseconds * options.gif_every)))) {
        return RunEnd::gif_failed;
    }
    platform::PngArea whole_screen;
    whole_screen.comment = rules_comment.c_str();
    if (streams.png != nullptr && !platform::write_png(context.screen, whole_screen, streams.png)) {
        return RunEnd::png_failed;
    }
    return RunEnd::complete;
}

CommandOutcome run(const RunOptions& options) {
    if (std::string error = same_output_twice(options); !error.empty()) {
        return {CommandStatus::bad_usage, error};
    }
    if (options.progress && closed_at_start(STDERR_FILENO)) {
        return {CommandStatus::failed, "cannot write standard error: Bad file descriptor"};
    }
    // From here to the last rename, a signal lets the run discard what it has begun.
    const StopOnSignal stop_on_signal;
    OutputSet outputs;
    outputs.wait_for_folders(options.wait);
    std::FILE* streams[run_output_count] = {};
    for (std::size_t index = 0; index < run_output_count; ++index) {
        if (const auto& path = options.*run_outputs[index].path) {
            if (std::string error = outputs.open(*path, streams[index]); !error.empty()) {
                return StopOnSignal::requested() ? stopped(outputs)
                                                 : CommandOutcome{CommandStatus::failed, error};
            }
        }
    }
    const auto stream_of = [&](std::optional<std::string> RunOptions::*path) {
        return streams[run_output_index(path)];
    };
    RunStreams opened;
    opened.log = stream_of(&RunOptions::log_path);
    opened.table = stream_of(&RunOptions::table_path);
    opened.png = stream_of(&RunOptions::png_path);
    opened.events = stream_of(&RunOptions::events_path);
    opened.gif = stream_of(&RunOptions::gif_path);
    opened.phylogeny = stream_of(&RunOptions::phylogeny_path);
    const RunEnd end = run_into(
        options, opened, [&outputs] { return StopOnSignal::requested() || outputs.write_failed(); },
        true);
    if (end == RunEnd::stopped || StopOnSignal::requested()) {
        return stopped(outputs); // the set drops its files
    }
    if (end != RunEnd::complete) {
        const std::string& path = end == RunEnd::gif_failed ? *options.gif_path : *options.png_path;
        return {CommandStatus::failed,
                outputs.write_failed() ? outputs.write_error() : "cannot write " + path};
    }
    if (std::string error = outputs.commit(); !error.empty()) {
        return StopOnSignal::requested() ? stopped(outputs)
                                         : CommandOutcome{CommandStatus::failed, error};
    }
    return {};
}

} // namespace lab
