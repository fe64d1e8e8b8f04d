#pragma once

#include "platform/screen.h"

#include <cstdint>

namespace platform {

// What shows the screen and provides keys and time: a window, a headless virtual clock, a
// browser canvas. Called at most a few times per frame, never per pixel.
class Backend {
  public:
    virtual ~Backend() = default;

    // Called by initgraph. Returns false when no visible screen can be had.
    virtual bool open_screen() = 0;

    // Called by closegraph; afterwards nothing is shown.
    virtual void close_screen() = 0;

    // Called by delay and sleep: shows the screen (when it changed since the last call) and
    // returns after the given time, measured from the call.
    virtual void wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) = 0;

    // Called by kbhit: whether a key press is waiting. Never consumes it.
    virtual bool key_waiting() = 0;

    // Called by time: seconds since the epoch.
    virtual std::int64_t seconds_now() = 0;
};

} // namespace platform
