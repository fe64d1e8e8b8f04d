/*
 * Parses the command line, opens the window, then plays one run after another until a run ends in
 * quit. The model, pacing, view and moments are made once and shared by all the runs; only the
 * seed and the start frame change between them.
 */
#include "explorer/command_line.h"
#include "explorer/desktop/window_view.h"
#include "explorer/model.h"
#include "explorer/pacing.h"
#include "explorer/session.h"

#include "platform/context.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

int main(int argc, char** argv) {
    const explorer::ParsedCommandLine command = explorer::parse_command_line(argc, argv);
    if (command.kind == explorer::ParsedCommandLine::Kind::help) {
        std::fputs(command.text.c_str(), stdout);
        // Output to stdout may sit in a buffer, so it is flushed here, where a full disk can still
        // change the exit status.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            std::fprintf(stderr, "organisms-explorer: cannot write the help: %s\n",
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (command.kind == explorer::ParsedCommandLine::Kind::error) {
        std::fprintf(stderr, "organisms-explorer: %s\n%s\n", command.text.c_str(), explorer::usage);
        return explorer::status_bad_arguments;
    }
    explorer::Model model;
    explorer::Pacing pacing(command.options.speed, command.options.paused);
    explorer::WindowView view(model, pacing, command.options.variant);
    if (const std::string problem = view.open(); !problem.empty()) {
        std::fprintf(stderr, "organisms-explorer: %s\n", problem.c_str());
        return 1;
    }
    // As the faithful program seeds itself: the time of day's low 16 bits.
    std::uint16_t seed = command.options.seed.value_or(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::time(nullptr)) & 0xFFFFu));
    platform::Context context;
    explorer::Moments moments(model, explorer::desktop_checkpoint_budget);
    // The view ignores seeks and timeline clicks while it has no moments, so they are set before
    // the first run.
    view.set_moments(&moments);
    // Only the first run opens at the frame asked for; later runs start from their first.
    std::int64_t start_frame = command.options.frame;
    for (;;) {
        // The view puts this seed in its title, links and picture names, so it must be set before
        // the run starts.
        view.set_seed(seed);
        if (explorer::run_once(moments, pacing, view, seed, context, start_frame,
                               command.options.variant) == explorer::RunEnd::quit) {
            return 0;
        }
        start_frame = 0;
        // When no new seed was asked for, the next run repeats the same one.
        seed = pacing.next_seed().value_or(seed);
    }
}
