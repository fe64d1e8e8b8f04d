#include "explorer/panel.h"

#include "platform/context.h"
#include "platform/generator.h"

#include <gtest/gtest.h>

namespace {

// The legend's figures are drawn by the figure code through the graphics calls: they must land
// on the panel's screen, with the run's context (its picture and generator) left untouched.
TEST(Panel, DrawsOnItsOwnScreenAndLeavesTheRunAlone) {
    platform::Context run;
    run.graphics_ready = true;
    run.screen.pixels.fill(3);
    run.current_color = 9;
    platform::ContextBinding binding(run);
    platform::srand(1234);
    const std::uint32_t generator_before = run.generator_state;

    explorer::Model model;
    explorer::Pacing pacing;
    explorer::PanelState state;
    state.model = &model;
    state.pacing = &pacing;
    state.seed = 17;
    platform::Context canvas;
    explorer::draw_panel(canvas, state);

    EXPECT_EQ(run.generator_state, generator_before);
    EXPECT_EQ(run.current_color, 9);
    for (std::uint8_t pixel : run.screen.pixels) {
        ASSERT_EQ(pixel, 3);
    }
    EXPECT_EQ(&platform::current_context(), &run);
    // Something of each block, and nothing right of the blocks.
    int lit_first = 0, lit_second = 0, lit_outside = 0;
    for (int y = 0; y < platform::screen_height; ++y) {
        for (int x = 0; x < platform::screen_width; ++x) {
            const bool lit = canvas.screen.at(x, y) != 0;
            if (x >= explorer::panel_block_width) {
                lit_outside += lit;
            } else if (y < explorer::panel_block_height) {
                lit_first += lit;
            } else {
                lit_second += lit;
            }
        }
    }
    EXPECT_GT(lit_first, 0);
    EXPECT_GT(lit_second, 0);
    EXPECT_EQ(lit_outside, 0);
}

TEST(Panel, ButtonsAreWhereTheyAreDrawnAndSkipOnlyDuringTheSurvivorScreen) {
    using explorer::CommandId;
    const struct {
        int block, x, y;
        bool survivor;
        std::optional<CommandId> button;
    } cases[] = {
        {0, 40, 44, false, CommandId::pause}, {0, 100, 44, false, CommandId::step},
        {0, 300, 68, false, CommandId::quit}, {0, 50, 92, false, CommandId::run_seed},
        {0, 260, 92, false, std::nullopt},    {0, 260, 92, true, CommandId::skip},
        {0, 40, 10, false, std::nullopt},     {1, 40, 44, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::panel_button_at(c.block, c.x, c.y, c.survivor), c.button)
            << c.block << " " << c.x << "," << c.y;
    }
}

} // namespace
