#pragma once

#include "explorer/commands.h"
#include "explorer/model.h"
#include "explorer/moments.h"
#include "explorer/pacing.h"

#include "organism/rules.h"

#include "platform/context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop explorer's panel: status, buttons, legend, charts and inspector, drawn with the
// program's painter, font and figure code on a screen of its own. It is made of two blocks of
// 320 x 240 that the window stacks beside the picture or lays side by side below it; all text
// sits on the 8-pixel grid of its block.
namespace explorer {

inline constexpr int panel_block_width = 320;
inline constexpr int panel_block_height = 240;
inline constexpr int panel_columns = panel_block_width / 8;
inline constexpr int panel_rows = panel_block_height / 8;

// The tree's block as last drawn: drawn again only when a birth or death has changed the tree
// or another organism is inspected, and copied into the panel otherwise.
struct TreePicture {
    TreeLayoutCache layout;
    platform::Screen screen; // the block, at the top left
    bool drawn = false;
    std::uint64_t version = 0;
    std::int64_t inspected = -1;
};

// The timeline of the run so far: the bottom two rows of block 0, its frames across the width.
inline constexpr int timeline_top = 224;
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
    // The tree of the living in place of the legend and charts, the inspector moved up.
    bool tree_shown = false;
    TreePicture* tree = nullptr; // needed when tree_shown
};

// Draws both blocks on the canvas's screen: the first at (0, 0), the second at (0, 240). The
// canvas is bound while the legend's figures are drawn, so nothing touches the run's context.
void draw_panel(platform::Context& canvas, const PanelState& state);

// The command of the button under a point of a block (block 0 or 1, in its own pixels), if any.
// The skip button is there only during the survivor screen.
std::optional<CommandId> panel_button_at(int block, int x, int y, bool survivor_screen);

// The tree node under a point of block 1 (in its own pixels), if any: the nearest within a few
// pixels.
std::optional<std::int64_t> panel_tree_node_at(int x, int y, const FamilyTree& tree,
                                               const TreeLayout& layout);

// The frame under a point of a block (in its own pixels) on the timeline of a run that has
// reached `furthest`: from 1 at its left edge to `furthest` at its right; none off the timeline.
std::optional<std::int64_t> timeline_frame_at(int block, int x, int y, std::int64_t furthest);

// The inspector's lines, or the survivor's line to its founder during the survivor screen.
std::vector<std::string> inspector_lines(const Model& model, bool survivor_screen);

} // namespace explorer
