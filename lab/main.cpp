#include "lab/command_line.h"
#include "lab/outcome.h"
#include "lab/output_file.h"
#include "lab/run_command.h"
#include "lab/study_command.h"

#include "platform/user_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Messages of the commands quote paths from the command line, which may hold newlines.
void print_problem(const std::string& problem) {
    std::fprintf(stderr, "organisms-lab: %s\n", platform::one_line(problem).c_str());
}

int report(const lab::CommandOutcome& outcome, const char* usage) {
    if (outcome.status != lab::CommandStatus::done) {
        print_problem(outcome.message);
    }
    if (outcome.status == lab::CommandStatus::bad_usage && usage[0] != '\0') {
        std::fprintf(stderr, "%s\n", usage);
    }
    return lab::exit_status(outcome.status);
}

// Help that never reached its reader is a failure, as any lost output is.
int print_help(const std::string& text, int status) {
    if (lab::closed_at_start(STDOUT_FILENO)) {
        print_problem(std::string("cannot write standard output: ") + std::strerror(EBADF));
        return lab::exit_status(lab::CommandStatus::failed);
    }
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno != 0 ? errno : EIO;
        print_problem(std::string("cannot write standard output: ") + std::strerror(error));
        return lab::exit_status(lab::CommandStatus::failed);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    lab::keep_standard_descriptors(); // before anything opens a file
    const lab::ParsedCommand command = lab::parse_command_line(argc, argv);
    switch (command.kind) {
    case lab::CommandKind::help: return print_help(command.text, command.status);
    case lab::CommandKind::error:
        return report({lab::CommandStatus::bad_usage, command.text}, command.usage.c_str());
    case lab::CommandKind::run: return report(lab::run(command.run_options), lab::run_usage);
    case lab::CommandKind::study:
        return report(lab::study(command.study_options), lab::study_usage);
    case lab::CommandKind::sweep:
        return report(lab::sweep(command.sweep_options), lab::sweep_usage);
    case lab::CommandKind::merge:
        // What is wrong with the folders is no misuse of the command line: one line says it.
        return report(lab::merge(command.merge_options), "");
    case lab::CommandKind::atlas:
        // As for merge, a folder that is no study is said in one line, without the usage.
        return report(lab::atlas(command.atlas_options),
                      command.atlas_options.from_dir.empty() ? lab::atlas_usage : "");
    }
    return lab::exit_status(lab::CommandStatus::failed);
}
