#pragma once

#include <csignal>

namespace lab {

// While one lives, the signals that ask a program to stop (Ctrl-C, SIGTERM, the terminal
// closing, SIGQUIT, a broken pipe, SIGUSR1/2) do not end the program but ask it to stop, so
// that a command can end its run and discard its half-written files; the handlers that were
// there before come back when it goes. A signal that was ignored when it began stays ignored,
// so that nohup and background jobs keep working.
class StopOnSignal {
  public:
    StopOnSignal();
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // True once a signal has asked to stop; safe from any thread.
    static bool requested();
    // The signal that asked to stop, 0 if none.
    static int signal_number();
    // "interrupted by SIGHUP: no file written", for the signal that asked.
    static const char* message();

  private:
    static constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2};
    struct sigaction previous_[sizeof signals / sizeof signals[0]]{};
};

} // namespace lab
