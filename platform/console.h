#pragma once

#include <cstdint>

// Keyboard and clock services of the bound context's backend.
namespace platform {

// Non-zero while a key press is waiting; the key stays waiting.
std::int16_t kbhit();

// Shows the screen and returns after `milliseconds`.
void delay(std::uint16_t milliseconds);

// Shows the screen and returns after `seconds`.
void sleep(std::uint16_t seconds);

// Seconds since the epoch, as the backend's clock tells.
std::int64_t time();

} // namespace platform
