#pragma once

#include <string>

namespace lab {

// How a command ended, for every command alike; each has its exit status.
enum class CommandStatus {
    done,        // 0
    failed,      // 1: a file could not be written, or another command holds its folder;
                 // nothing of the user's was changed
    bad_usage,   // 2: the command line asks for something impossible; nothing was written
    interrupted, // 130: stopped by a signal; nothing was written
};

struct CommandOutcome {
    CommandStatus status = CommandStatus::done;
    std::string message; // one line: why, when not done
};

constexpr int exit_status(CommandStatus status) {
    switch (status) {
    case CommandStatus::done: return 0;
    case CommandStatus::failed: return 1;
    case CommandStatus::bad_usage: return 2;
    case CommandStatus::interrupted: return 130; // as a shell reports a program ended by Ctrl-C
    }
    return 1;
}

// The statuses as the help and the README list them.
inline constexpr const char* exit_statuses_text =
    "Exit status: 0 done; 1 a file could not be written, or another organisms-lab is writing\n"
    "into its folder (nothing of yours was changed);\n"
    "2 bad usage; 130 interrupted (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1/2).\n";

} // namespace lab
