#pragma once

namespace lab {

// While one lives, Ctrl-C or a termination request does not end the program but asks it to
// stop, so that a command can end its run and discard its half-written files; the handlers
// that were there before come back when it goes.
class StopOnSignal {
  public:
    StopOnSignal();
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // True once a signal has asked to stop; safe from any thread.
    static bool requested();

  private:
    void (*previous_interrupt_)(int);
    void (*previous_terminate_)(int);
};

} // namespace lab
