#include "sdl_backend.h"

#include <ctime>

namespace platform {

struct SdlBackend::State {};

SdlBackend::SdlBackend() : state_(std::make_unique<State>()) {}
SdlBackend::~SdlBackend() = default;
bool SdlBackend::open_screen() { return false; }
void SdlBackend::close_screen() {}
void SdlBackend::wait(const Screen&, bool, std::uint32_t) {}
bool SdlBackend::key_waiting() { return false; }
std::int64_t SdlBackend::seconds_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

} // namespace platform
