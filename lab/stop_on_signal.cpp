#include "lab/stop_on_signal.h"

#include <atomic>
#include <csignal>

namespace lab {

namespace {

// Lock-free, so that the handler may set it and other threads read it.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_stop_signal(int) {
    stop_requested.store(true);
}

} // namespace

StopOnSignal::StopOnSignal() {
    stop_requested.store(false);
    previous_interrupt_ = std::signal(SIGINT, on_stop_signal);
    previous_terminate_ = std::signal(SIGTERM, on_stop_signal);
}

StopOnSignal::~StopOnSignal() {
    std::signal(SIGINT, previous_interrupt_);
    std::signal(SIGTERM, previous_terminate_);
}

bool StopOnSignal::requested() {
    return stop_requested.load();
}

} // namespace lab
