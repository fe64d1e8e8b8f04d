#include "lab/run_command.h"

#include "lab/output_file.h"
#include "lab/stop_on_signal.h"

#include "platform/call_log.h"
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "platform/png_writer.h"
#include "sim/simulation.h"

#include <charconv>
#include <utility>

namespace lab {

namespace {

struct RunState {
    platform::HeadlessBackend* backend;
    std::FILE* table;
    std::int64_t frames_wanted;
    std::int64_t frame = 0;
    std::int64_t contest = 0;
    bool interrupted = false;
};

void append_number(char*& cursor, std::int64_t value) {
    cursor = std::to_chars(cursor, cursor + 24, value).ptr;
}

void write_table_rows(std::FILE* table, std::int64_t contest, std::int64_t frame,
                      const organism* aaa) {
    char line[256];
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        const organism& o = aaa[slot];
        const std::int64_t fields[] = {
            contest, frame,   slot,      o.color,    o.x,        o.y,        o.xchange,  o.ychange,
            o.size,  o.exist, o.fertile, o.trait[0], o.trait[1], o.trait[2], o.trait[3], o.turns};
        char* cursor = line;
        for (std::int64_t field : fields) {
            if (cursor != line) {
                *cursor++ = ',';
            }
            append_number(cursor, field);
        }
        *cursor++ = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(cursor - line), table);
    }
}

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
    } else if (!state.interrupted && StopOnSignal::requested()) {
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

} // namespace

RunOutcome run(const RunOptions& options) {
    if (std::string error = same_output_twice(options); !error.empty()) {
        return {RunStatus::failed, error};
    }
    OutputFile log_file;
    OutputFile table_file;
    OutputFile png_file;
    if (options.log_path) {
        if (std::string error = log_file.open(*options.log_path); !error.empty()) {
            return {RunStatus::failed, error};
        }
    }
    if (options.table_path) {
        if (std::string error = table_file.open(*options.table_path); !error.empty()) {
            return {RunStatus::failed, error};
        }
        std::fputs(table_header, table_file.stream());
        std::fputc('\n', table_file.stream());
    }
    if (options.png_path) {
        if (std::string error = png_file.open(*options.png_path); !error.empty()) {
            return {RunStatus::failed, error};
        }
    }

    platform::HeadlessBackend backend(options.seed);
    platform::Context context;
    context.backend = &backend;
    std::optional<platform::CallLog> call_log;
    if (log_file.is_open()) {
        call_log.emplace(log_file.stream());
        context.observer = &*call_log;
    }
    // From here to the last rename, a signal lets the run discard what it has begun.
    const StopOnSignal stop_on_signal;
    RunState state{&backend, table_file.stream(), options.frames};
    simulation_observer observer;
    observer.user = &state;
    observer.contest_seeded = on_contest_seeded;
    observer.frame_done = on_frame_done;
    {
        platform::ContextBinding binding(context);
        run_simulation(&observer);
    }

    if (state.interrupted || StopOnSignal::requested()) {
        return {RunStatus::interrupted, "interrupted: no file written"}; // the files drop theirs
    }
    if (png_file.is_open() && !platform::write_png(context.screen, png_file.stream())) {
        return {RunStatus::failed, "cannot write " + *options.png_path};
    }
    // All or nothing: an output that cannot be put in place takes back those already there.
    OutputFile* const files[] = {&log_file, &table_file, &png_file};
    for (OutputFile* file : files) {
        if (std::string error = file->commit(); !error.empty()) {
            for (OutputFile* placed : files) {
                placed->withdraw();
            }
            return {RunStatus::failed, error};
        }
    }
    return {};
}

} // namespace lab
