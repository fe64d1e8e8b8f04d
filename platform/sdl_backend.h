#pragma once

#include "platform/backend.h"
#include "platform/changes.h"
#include "platform/scaling.h"

#include <cstdint>
#include <memory>

union SDL_Event;
struct SDL_Surface;
struct SDL_Texture;

namespace platform {

// The desktop screen: a borderless full-screen window on SDL2 showing the 640 x 480 picture
// centred on black, at a crisp whole factor or filling the screen sharply (picture_scaling).
// Window events are handled only while the program waits or asks for a key; closing the window,
// SIGINT and SIGTERM end the program with status 0. Losing the window to another program, or the
// display, ends it with one line on standard error and status 1.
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
    bool start_presentation(bool native_surface);
    bool create_textures();
    const Changes& update_shown(const Screen& screen);
    void present(const Screen& screen);
    void present_with_renderer(const Screen& screen);
    SDL_Texture* smooth_source(const Scaling& scaling);
    void present_in_surface(const Screen& screen);
    void prepare_surface(SDL_Surface* surface);
    void handle_event(const SDL_Event& event);
    [[noreturn]] void end_program();

    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
