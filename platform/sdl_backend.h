#pragma once

#include "backend.h"

#include <cstdint>
#include <memory>

namespace platform {

// The desktop screen: a borderless full-screen window on SDL2 showing the 640 x 480 picture
// scaled by the largest whole factor that fits, centred on black.
class SdlBackend final : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;

    bool open_screen() override;
    void close_screen() override;
    void wait(const Screen& screen, bool screen_changed, std::uint32_t milliseconds) override;
    bool key_waiting() override;
    std::int64_t seconds_now() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
