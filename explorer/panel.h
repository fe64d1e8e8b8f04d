#pragma once

#include "explorer/commands.h"
#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"

#include "organism/rules.h"

#include "platform/context.h"
#include "platform/rect.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop explorer's panel: status, buttons, timeline, notes (messages and the inspector),
// and the charts with the legend (or the tree), drawn with the program's painter, font and
// figure code on a screen of its own. Each part is a band of one column, 320 pixels wide; the
// window flows the parts into one or two columns beside or below the picture and enlarges them
// by a whole factor. Text is the 8-pixel font on rows of 10 pixels, one cell in from each side
// of its column, so that a reader of screenshots finds it on one grid.
namespace explorer {

inline constexpr int panel_column_width = 320;
inline constexpr int panel_row_height = 10;
inline constexpr int panel_text_columns = panel_column_width / 8 - 2;
// The canvas (a screen of 640 x 480) holds at most two columns of 480 pixels.
inline constexpr int panel_most_columns = 2;
inline constexpr int panel_most_height = 480;

enum class PanelPart { status, buttons, timeline, notes, views };
inline constexpr int panel_part_count = 5;

// The parts in the order they flow, which is also the order they are given up in from the end
// when the window is too small for all of them.
inline constexpr std::array<PanelPart, panel_part_count> panel_parts = {
    PanelPart::status, PanelPart::buttons, PanelPart::timeline, PanelPart::notes, PanelPart::views};

// A part's height in panel pixels; the status grows by the rows the variant's name needs.
int panel_part_height(PanelPart part, int variant_rows);

// The rows the name of a run's rules takes on the status (none for the program's rules).
int variant_rows(const rules* variant);

// Where each shown part is on the canvas, and how much of the canvas is used.
struct PanelFlow {
    struct Place {
        PanelPart part;
        platform::Rect area; // on the canvas, in panel pixels
    };
    std::vector<Place> places;
    int columns = 0;
    int height = 0; // the tallest column
};

// The first `parts` parts flowed down columns of at most `column_height` pixels, a column at a
// time; none if they do not fit in `columns` columns.
std::optional<PanelFlow> flow_panel(int parts, int columns, int column_height, int variant_rows);

// The window's arrangement: the picture's area, and the panel's flow shown at `scale` with its
// canvas's top left at `panel`'s.
struct WindowLayout {
    platform::Rect picture_area; // window pixels
    platform::Rect panel;        // window pixels; empty when no part fits
    int scale = 1;
    bool beside = true; // the panel beside the picture, or below it
    PanelFlow flow;
};

// The layout of a window of that size: the picture keeps a usable size (three quarters of what
// it would have alone, up to 360 lines) before any part is shown; then as many parts as fit,
// the picture's largest whole factor, the largest text, the largest picture, fewest columns.
WindowLayout window_layout(int width, int height, int variant_rows);

// The largest size of whole factors (the picture's and the panel's the same) that fits a work
// area of that size; none if not even the first does.
std::optional<platform::Rect> opening_size(int work_width, int work_height, int variant_rows);

// The tree's part as last drawn: drawn again only when a birth or death has changed the tree
// or another organism is inspected, and copied into the panel otherwise.
struct TreePicture {
    TreeLayoutCache layout;
    platform::Screen screen; // the part, at the top left
    bool drawn = false;
    std::uint64_t version = 0;
    std::int64_t inspected = -1;
};

// The timeline of the run so far, in the timeline part: a label row, then the bar across the
// column's text width.
inline constexpr int timeline_left = 8;
inline constexpr int timeline_width = panel_text_columns * 8;
inline constexpr int timeline_top = 12;
inline constexpr int timeline_height = 16;

struct PanelState {
    const Model* model = nullptr;
    const Moments* moments = nullptr; // the timeline's; none: no timeline
    const Pacing* pacing = nullptr;
    std::uint16_t seed = 0;
    bool seed_field = false;        // the seed field has the keys
    std::string_view seed_text;     // what is typed into it so far
    std::string_view message;       // the last save's outcome, or a hint
    const rules* variant = nullptr; // the run's rules; null for the program's
    // The tree of the living in place of the charts and the legend.
    bool tree_shown = false;
    TreePicture* tree = nullptr; // needed when tree_shown
};

// Draws the parts of the flow on the canvas's screen. The canvas is bound while the legend's
// figures are drawn, so nothing touches the run's context.
void draw_panel(platform::Context& canvas, const PanelState& state, const PanelFlow& flow);

// The flow of the whole panel in one column, for drawing it without a window.
PanelFlow whole_panel_flow(int variant_rows);

// The part under a point of the canvas and the point in that part's own pixels, if any.
struct PartPoint {
    PanelPart part;
    int x, y;
};
std::optional<PartPoint> panel_part_at(const PanelFlow& flow, int x, int y);

// The command of the button under a point of the buttons part, if any. The skip button is
// there only during the survivor screen.
std::optional<CommandId> panel_button_at(int x, int y, bool survivor_screen);

// The tree node under a point of the views part, if any: the nearest within a few pixels.
std::optional<std::int64_t> panel_tree_node_at(int x, int y, const FamilyTree& tree,
                                               const TreeLayout& layout);

// The frame under a point of the timeline part on the timeline of a run that has reached
// `furthest`: from 1 at its left edge to `furthest` at its right; none off the bar.
std::optional<std::int64_t> timeline_frame_at(int x, int y, std::int64_t furthest);

// The lines of `text` wrapped to `width` characters at spaces, or after a slash inside a long
// path, so that no word is cut; a newline starts a line.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// The inspector's lines, or the survivor's line to its founder during the survivor screen.
std::vector<std::string> inspector_lines(const Model& model, bool survivor_screen);

} // namespace explorer
