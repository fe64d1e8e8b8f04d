#include "lab/command_line.h"
#include "lab/run_command.h"
#include "lab/study_command.h"

#include <cstdio>
#include <string>

namespace {

constexpr int status_failed = 1;
constexpr int status_interrupted = 130; // as a shell reports a program ended by Ctrl-C

// Messages of the commands quote paths from the command line, which may hold newlines.
void print_problem(const std::string& problem) {
    std::fprintf(stderr, "organisms-lab: %s\n", lab::one_line(problem).c_str());
}

int fail_usage(const std::string& problem, const std::string& usage) {
    print_problem(problem);
    std::fprintf(stderr, "%s\n", usage.c_str());
    return lab::status_bad_arguments;
}

int run_study(const lab::StudyOptions& options) {
    const lab::StudyOutcome outcome = lab::study(options);
    switch (outcome.status) {
    case lab::StudyStatus::done: return 0;
    case lab::StudyStatus::bad_arguments: return fail_usage(outcome.message, lab::study_usage);
    case lab::StudyStatus::failed: print_problem(outcome.message); return status_failed;
    case lab::StudyStatus::interrupted: print_problem(outcome.message); return status_interrupted;
    }
    return status_failed;
}

int run_run(const lab::RunOptions& options) {
    const lab::RunOutcome outcome = lab::run(options);
    switch (outcome.status) {
    case lab::RunStatus::done: return 0;
    case lab::RunStatus::failed: return fail_usage(outcome.message, lab::run_usage);
    case lab::RunStatus::interrupted: print_problem(outcome.message); return status_interrupted;
    }
    return status_failed;
}

} // namespace

int main(int argc, char** argv) {
    const lab::ParsedCommand command = lab::parse_command_line(argc, argv);
    switch (command.kind) {
    case lab::CommandKind::help: std::fputs(command.text.c_str(), stdout); return command.status;
    case lab::CommandKind::error: return fail_usage(command.text, command.usage);
    case lab::CommandKind::run: return run_run(command.run_options);
    case lab::CommandKind::study: return run_study(command.study_options);
    }
    return status_failed;
}
