#include "lab/run_command.h"

#include "lab/csv_tables.h"
#include "lab/output_file.h"
#include "lab/stop_on_signal.h"

#include "platform/call_log.h"
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "platform/png_writer.h"
#include "sim/simulation.h"

#include <utility>

namespace lab {

namespace {

struct RunState {
    platform::HeadlessBackend* backend;
    const OutputSet* outputs;
    std::FILE* table;
    std::int64_t frames_wanted;
    std::int64_t frame = 0;
    std::int64_t contest = 0;
    bool interrupted = false;
};

void on_contest_seeded(void* user, const organism*) {
    ++static_cast<RunState*>(user)->contest;
}

void on_frame_done(void* user, const organism* aaa) {
    auto& state = *static_cast<RunState*>(user);
    ++state.frame;
    if (state.table != nullptr) {
        write_table_rows(state.table, state.contest, state.frame, aaa);
    }
    if (state.frame == state.frames_wanted) {
        state.backend->press_key();
    } else if (!state.interrupted && (StopOnSignal::requested() || state.outputs->write_failed())) {
        // A waiting key ends the run at this frame's key test, as it would any run.
        state.interrupted = true;
        state.backend->press_key();
    }
}

// Two outputs on one file would overwrite each other; names are compared once resolved, so that
// "x" and "./x" or a link to x count as the same.
std::string same_output_twice(const RunOptions& options) {
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--log", &options.log_path},
        {"--table", &options.table_path},
        {"--png", &options.png_path}};
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        for (std::size_t b = a + 1; b < std::size(outputs); ++b) {
            const auto& first = *outputs[a].second;
            const auto& second = *outputs[b].second;
            if (first && second && resolved_output_path(*first) == resolved_output_path(*second)) {
                return std::string(outputs[a].first) + " and " + outputs[b].first +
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

CommandOutcome run(const RunOptions& options) {
    if (std::string error = same_output_twice(options); !error.empty()) {
        return {CommandStatus::bad_usage, error};
    }
    // From here to the last rename, a signal lets the run discard what it has begun.
    const StopOnSignal stop_on_signal;
    OutputSet outputs;
    std::FILE* log = nullptr;
    std::FILE* table = nullptr;
    std::FILE* png = nullptr;
    for (auto [path, stream] :
         {std::pair{&options.log_path, &log}, std::pair{&options.table_path, &table},
          std::pair{&options.png_path, &png}}) {
        if (*path) {
            if (std::string error = outputs.open(**path, *stream); !error.empty()) {
                return StopOnSignal::requested() ? stopped(outputs)
                                                 : CommandOutcome{CommandStatus::failed, error};
            }
        }
    }
    if (table != nullptr) {
        write_header(table, table_header);
    }

    platform::HeadlessBackend backend(options.seed);
    platform::Context context;
    context.backend = &backend;
    std::optional<platform::CallLog> call_log;
    if (log != nullptr) {
        call_log.emplace(log);
        context.observer = &*call_log;
    }
    RunState state{&backend, &outputs, table, options.frames};
    simulation_observer observer;
    observer.user = &state;
    observer.contest_seeded = on_contest_seeded;
    observer.frame_done = on_frame_done;
    {
        platform::ContextBinding binding(context);
        run_simulation(&observer);
    }

    if (state.interrupted || StopOnSignal::requested()) {
        return stopped(outputs); // the set drops its files
    }
    if (png != nullptr && !platform::write_png(context.screen, png)) {
        return {CommandStatus::failed, outputs.write_failed()
                                           ? outputs.write_error()
                                           : "cannot write " + *options.png_path};
    }
    if (std::string error = outputs.commit(); !error.empty()) {
        return {CommandStatus::failed, error};
    }
    return {};
}

} // namespace lab
