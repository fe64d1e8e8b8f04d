#include "explorer/panel.h"

#include "platform/backend.h"
#include "platform/context.h"
#include "platform/generator.h"
#include "platform/raster.h"
#include "platform/screen.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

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
        {0, 260, 92, false, CommandId::tree}, {0, 260, 92, true, CommandId::skip},
        {0, 40, 10, false, std::nullopt},     {1, 40, 44, false, std::nullopt},
        {0, 180, 92, false, CommandId::back}, {0, 180, 230, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::panel_button_at(c.block, c.x, c.y, c.survivor), c.button)
            << c.block << " " << c.x << "," << c.y;
    }
}

TEST(Panel, TheTimelineSpansTheFramesReachedAcrossItsWidth) {
    const struct {
        int block, x, y;
        std::int64_t furthest;
        std::optional<std::int64_t> frame;
    } cases[] = {
        {0, 0, 224, 500, 1},
        {0, 319, 239, 500, 499},
        {0, 160, 230, 500, 250},
        {0, 0, 224, 100'000, 156},
        {0, 319, 224, 100'000, 99'843},
        {0, 5, 224, 3, 1},
        {0, 319, 224, 3, 2},
        {0, 10, 223, 500, std::nullopt},
        {0, 10, 240, 500, std::nullopt},
        {1, 10, 230, 500, std::nullopt},
        {0, 10, 230, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::timeline_frame_at(c.block, c.x, c.y, c.furthest), c.frame)
            << c.block << " " << c.x << "," << c.y << " of " << c.furthest;
    }
}

} // namespace

namespace {

// Lit pixels of one cell row of the first block.
std::vector<bool> row_pixels(const platform::Screen& screen, int row) {
    std::vector<bool> lit;
    for (int y = row * 8; y < row * 8 + 8; ++y) {
        for (int x = 0; x < explorer::panel_block_width; ++x) {
            lit.push_back(screen.at(x, y) != 0);
        }
    }
    return lit;
}

// A variant is named under the status, its rules as given; the program's run has that row
// empty. The legend says what each trait does under the run's rules.
TEST(Panel, NamesTheVariantBesideThePicture) {
    explorer::Model model;
    explorer::Pacing pacing;
    rules variant = faithful_rules;
    variant.kill_bonus[2] = 0;
    variant.slots = 60;
    const struct {
        const rules* variant;
        const char* row3;
        const char* cross;
    } cases[] = {
        {nullptr, "", "CROSS: +10 TO WIN A FIGHT"},
        {&faithful_rules, "", "CROSS: +10 TO WIN A FIGHT"},
        {&variant, "VARIANT: TRAIT2.KILL=0, SLOTS=60", "CROSS: NO EFFECT"},
    };
    for (const auto& c : cases) {
        explorer::PanelState state;
        state.model = &model;
        state.pacing = &pacing;
        state.variant = c.variant;
        platform::Context canvas;
        explorer::draw_panel(canvas, state);
        platform::Screen expected{};
        platform::draw_text(expected, 0, 3 * 8, c.row3, 14);
        EXPECT_EQ(row_pixels(canvas.screen, 3), row_pixels(expected, 3)) << c.row3;
        // The cross's legend line, right of its sample figure.
        platform::Screen legend{};
        platform::draw_text(legend, 4 * 8, 23 * 8, c.cross, 15);
        std::vector<bool> drawn = row_pixels(canvas.screen, 23);
        std::vector<bool> wanted = row_pixels(legend, 23);
        // Only the text's columns: the sample figure lies left of them.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 4 * 8; ++x) {
                drawn[static_cast<std::size_t>(y * explorer::panel_block_width + x)] = false;
            }
        }
        EXPECT_EQ(drawn, wanted) << c.cross;
    }
}

// Calls `last` in the run's last wait (a frame's, or the survivor screen's), while the table is
// still the run's, and then ends the run.
class CountedBackend final : public platform::Backend {
  public:
    CountedBackend(int waits, std::function<void()> last) : left_(waits), last_(std::move(last)) {}
    bool open_screen() override { return true; }
    void close_screen() override {}
    void wait(const platform::Screen&, bool, std::uint32_t) override {
        if (--left_ == 0) {
            last_();
        }
    }
    bool key_waiting() override { return left_ <= 0; }
    std::int64_t seconds_now() override { return 5; }

  private:
    int left_;
    std::function<void()> last_;
};

// WCAG's contrast of a palette colour against black.
double contrast_on_black(int colour) {
    const platform::Rgb& rgb = platform::palette[static_cast<std::size_t>(colour)];
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance =
        0.2126 * linear(rgb.red) + 0.7152 * linear(rgb.green) + 0.0722 * linear(rgb.blue);
    return (luminance + 0.05) / 0.05;
}

// Every word and line on the panel reads on its black: the legend's sample figures are
// pictures of organisms, in the picture's own colours, and are left out.
TEST(Panel, EveryWordAndLineHasAContrastOfFourAndAHalfToOne) {
    explorer::Model model;
    explorer::Pacing pacing(explorer::Pacing::normal_speed, true);
    model.reset();
    std::set<int> colours;
    CountedBackend backend(300, [&] {
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            if (model.table()[slot].exist == 1) {
                model.inspect_slot(slot);
                break;
            }
        }
        ASSERT_NE(model.inspected(), nullptr);
        explorer::PanelState state;
        state.model = &model;
        state.pacing = &pacing;
        state.seed = 5;
        state.message = "SAVED /home/ann/Pictures/organisms/organisms-5-300.png";
        platform::Context canvas;
        explorer::draw_panel(canvas, state);
        for (int y = 0; y < 2 * explorer::panel_block_height; ++y) {
            for (int x = 0; x < explorer::panel_block_width; ++x) {
                const bool figure = y < explorer::panel_block_height && x < 32 && y >= 15 * 8;
                if (!figure && canvas.screen.at(x, y) != 0) {
                    colours.insert(canvas.screen.at(x, y));
                }
            }
        }
    });
    platform::Context run;
    run.backend = &backend;
    run.draw_pixels = false;
    {
        platform::ContextBinding binding(run);
        run_simulation(model.observer());
    }
    EXPECT_GE(colours.size(), 5u); // words, lines and each trait's own colour
    for (const int colour : colours) {
        EXPECT_GE(contrast_on_black(colour), 4.5) << platform::palette_names[colour];
    }
}

} // namespace
