/*
 * Turns the first stop signal into a number that the program can poll, instead of letting it end
 * the process. The constructor clears the number and then installs the handler; the destructor
 * puts the saved actions back but leaves the number as it is. There is one number for the whole
 * process, so the queries need no object, and two objects alive at once would share it.
 */
#include "lab/stop_on_signal.h"

#include <atomic>

namespace lab {

namespace {

// Lock-free, so that the handler may set it and other threads read it.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int number) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, number); // the first one is the reason
}

} // namespace

StopOnSignal::StopOnSignal() {
    stop_signal.store(0);
    for (std::size_t index = 0; index < std::size(signals); ++index) {
        struct sigaction action {};
        // With a null new action the call only reads the current one, so an ignored signal goes on
        // being ignored without a gap.
        sigaction(signals[index], nullptr, &previous_[index]);
        if (previous_[index].sa_handler == SIG_IGN) {
            continue;
        }
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no restart: a write blocked on a stalled pipe gives up
        sigaction(signals[index], &action, nullptr);
    }
}

StopOnSignal::~StopOnSignal() {
    for (std::size_t index = 0; index < std::size(signals); ++index) {
        sigaction(signals[index], &previous_[index], nullptr);
    }
}

bool StopOnSignal::requested() {
    return stop_signal.load() != 0;
}

int StopOnSignal::signal_number() {
    return stop_signal.load();
}

const char* StopOnSignal::message() {
    switch (stop_signal.load()) {
    case SIGINT: return "interrupted by SIGINT: no file written";
    case SIGTERM: return "interrupted by SIGTERM: no file written";
    case SIGHUP: return "interrupted by SIGHUP: no file written";
    case SIGQUIT: return "interrupted by SIGQUIT: no file written";
    case SIGPIPE: return "interrupted by SIGPIPE: no file written";
    case SIGUSR1: return "interrupted by SIGUSR1: no file written";
    case SIGUSR2: return "interrupted by SIGUSR2: no file written";
    default: return "interrupted: no file written";
    }
}

} // namespace lab
