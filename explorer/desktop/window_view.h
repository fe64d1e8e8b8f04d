#pragma once

#include "explorer/commands.h"
#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"
#include "explorer/panel.h"
#include "explorer/session.h"

#include "platform/context.h"
#include "platform/rect.h"
#include "platform/scaling.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;

namespace explorer {

// The desktop explorer's window: the picture scaled as the faithful program scales it, the
// panel beside it (below it in a tall window), keys and clicks turned into commands.
class WindowView final : public View {
  public:
    WindowView(Model& model, Pacing& pacing, const rules& variant = faithful_rules);
    ~WindowView() override;
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    // Opens the window; the problem in one line when it cannot.
    std::string open();
    void set_seed(std::uint16_t seed);
    // The run's moments, for the timeline and the seeks; none: no timeline.
    void set_moments(const Moments* moments) { moments_ = moments; }

    void present(const platform::Screen& screen) override;
    bool handle_input(double timeout_ms) override;
    double now_ms() override;

  private:
    WindowLayout layout_for(int width, int height) const;
    // The panel's part under a point of the window, in the part's own pixels, if any.
    std::optional<PartPoint> part_under(int x, int y) const;

    bool handle_event(const SDL_Event& event);
    bool handle_key(const SDL_Event& event);
    // A key while the seed field has the keys: it is the field's, whatever it is.
    bool handle_field_key(const std::string& key);
    void click(int x, int y);
    void seek(std::int64_t frame);
    void print_moment();
    void act(const Command& command);
    void commit_seed_field();
    void toggle_full_screen();
    void save_picture();
    // Draws the panel and enlarges into the window what changed, or all of it when `whole`;
    // gives the part of the window to send.
    platform::Rect draw_panel_blocks(SDL_Surface* surface, bool whole);
    void draw_highlight(SDL_Surface* surface);
    void draw_picture(const platform::Screen& screen, const platform::Rect& target,
                      SDL_Surface* surface);
    const std::vector<platform::Rect>& changed_areas(const platform::Screen& screen);

    Model& model_;
    Pacing& pacing_;
    rules variant_;
    const Moments* moments_ = nullptr;
    bool dragging_timeline_ = false;
    std::uint16_t seed_ = 0;
    bool seed_field_ = false; // the seed field has the keys
    std::string seed_text_;
    std::string message_;      // up to two lines for the panel
    bool tree_shown_ = false;  // the tree of the living in place of the legend and charts
    TreePicture tree_picture_; // drawn again only when a birth or death changed the tree
    SDL_Window* window_ = nullptr;
    SDL_Surface* last_surface_ = nullptr;
    WindowLayout layout_{};
    std::optional<platform::PictureScaler> scaler_;
    std::uint32_t colours_[platform::palette_size] = {};
    platform::Context panel_{};                   // the panel's own screen; never the run's
    platform::Screen shown_{};                    // the picture as the window shows it
    platform::Screen panel_shown_{};              // the panel as the window shows it
    std::optional<platform::Rect> highlight_box_; // where the ring was drawn, in the picture
    std::vector<platform::Rect> changed_;         // what differs from shown_, in the picture
    std::vector<SDL_Rect> targets_;               // what this showing sends, in the window
    double panel_drawn_ms_ = -1e300;
    bool panel_dirty_ = true;
    bool whole_dirty_ = true;
    bool borderless_full_ = false; // full screen made by the window itself, with no manager
    platform::Rect windowed_{};    // where that window was before
};

} // namespace explorer
