#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <memory>

union SDL_Event;
struct SDL_Rect;

namespace platform {

// The desktop screen: a borderless full-screen window on SDL2 showing the 640 x 480 picture
// scaled by the largest whole factor that fits (or down to the largest 4:3 area on a smaller
// screen), centred on black, nearest-neighbour. Window events are handled only while the program
// waits or asks for a key; closing the window, SIGINT and SIGTERM end the program with status 0.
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
    bool start_renderer();
    bool create_texture();
    struct ChangedAreas;
    ChangedAreas update_picture(const Screen& screen);
    void present(const Screen& screen);
    void present_with_renderer(const Screen& screen);
    void present_in_surface(const Screen& screen);
    void handle_event(const SDL_Event& event);
    [[noreturn]] void end_program();

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
