#pragma once

#include <cstdint>

namespace platform {

enum class CallKind : std::uint8_t {
    srand,
    initgraph,
    random,
    setcolor,
    circle,
    line,
    putpixel,
    rectangle,
    outtextxy,
    cleardevice,
    kbhit,
    delay,
    sleep,
    closegraph,
};

// One platform call as the program made it. `values` holds the integer arguments in call order,
// followed by the result for calls that return one (random, kbhit).
struct Call {
    CallKind kind;
    std::int32_t values[4];
    const char* text; // outtextxy only
};

// Sees every platform call of the context it is attached to, in order. With none attached the
// calls pay one pointer test.
class CallObserver {
  public:
    virtual ~CallObserver() = default;
    virtual void on_call(const Call& call) = 0;
};

} // namespace platform
