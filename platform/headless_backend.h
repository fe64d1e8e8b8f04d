#pragma once

#include "platform/backend.h"

#include <cstdint>

namespace platform {

// No window and a virtual clock: waits advance the clock and return at once. A key is waiting
// only after press_key().
class HeadlessBackend final : public Backend {
  public:
    explicit HeadlessBackend(std::int64_t start_seconds) : start_seconds_(start_seconds) {}

    bool open_screen() override { return true; }
    void close_screen() override {}
    void wait(const Screen&, bool, std::uint32_t milliseconds) override {
        elapsed_milliseconds_ += milliseconds;
    }
    bool key_waiting() override { return key_pressed_; }
    std::int64_t seconds_now() override {
        return start_seconds_ + static_cast<std::int64_t>(elapsed_milliseconds_ / 1000);
    }

    void press_key() { key_pressed_ = true; }
    std::uint64_t elapsed_milliseconds() const { return elapsed_milliseconds_; }

  private:
    std::int64_t start_seconds_;
    std::uint64_t elapsed_milliseconds_ = 0;
    bool key_pressed_ = false;
};

} // namespace platform
