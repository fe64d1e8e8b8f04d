#include "explorer/panel.h"

#include "platform/backend.h"
#include "platform/context.h"
#include "platform/generator.h"
#include "platform/raster.h"
#include "platform/scaling.h"
#include "platform/screen.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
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
    const explorer::PanelFlow flow = explorer::whole_panel_flow(0);
    explorer::draw_panel(canvas, state, flow);

    EXPECT_EQ(run.generator_state, generator_before);
    EXPECT_EQ(run.current_color, 9);
    for (std::uint8_t pixel : run.screen.pixels) {
        ASSERT_EQ(pixel, 3);
    }
    EXPECT_EQ(&platform::current_context(), &run);
    // Something in each part, and nothing outside the flow's column.
    std::map<explorer::PanelPart, int> lit;
    int lit_outside = 0;
    for (int y = 0; y < platform::screen_height; ++y) {
        for (int x = 0; x < platform::screen_width; ++x) {
            if (canvas.screen.at(x, y) == 0) {
                continue;
            }
            const auto part = explorer::panel_part_at(flow, x, y);
            part ? ++lit[part->part] : ++lit_outside;
        }
    }
    for (const explorer::PanelPart part : explorer::panel_parts) {
        EXPECT_GT(lit[part], 0) << static_cast<int>(part);
    }
    EXPECT_EQ(lit_outside, 0);
}

TEST(Panel, ButtonsAreWhereTheyAreDrawnAndSkipOnlyDuringTheSurvivorScreen) {
    using explorer::CommandId;
    const struct {
        int x, y;
        bool survivor;
        std::optional<CommandId> button;
    } cases[] = {
        {40, 14, false, CommandId::pause}, {100, 14, false, CommandId::step},
        {300, 44, false, CommandId::quit}, {50, 74, false, CommandId::run_seed},
        {260, 74, false, CommandId::tree}, {260, 74, true, CommandId::skip},
        {180, 74, false, CommandId::back}, {180, 90, false, std::nullopt},
        {320, 14, false, std::nullopt},    {-1, 14, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::panel_button_at(c.x, c.y, c.survivor), c.button) << c.x << "," << c.y;
    }
}

TEST(Panel, TheTimelineSpansTheFramesReachedAcrossItsWidth) {
    const struct {
        int x, y;
        std::int64_t furthest;
        std::optional<std::int64_t> frame;
    } cases[] = {
        {8, 12, 500, 1},
        {311, 27, 500, 499},
        {160, 20, 500, 250},
        {8, 12, 100'000, 164},
        {311, 12, 100'000, 99'835},
        {13, 12, 3, 1},
        {311, 12, 3, 2},
        {10, 11, 500, std::nullopt},
        {10, 28, 500, std::nullopt},
        {7, 20, 500, std::nullopt},
        {312, 20, 500, std::nullopt},
        {10, 20, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::timeline_frame_at(c.x, c.y, c.furthest), c.frame)
            << c.x << "," << c.y << " of " << c.furthest;
    }
}

// One row of the charts' plot as drawn: how much of it is lit, and in how many runs each colour.
struct PlotRow {
    int lit = 0;
    std::map<int, int> runs; // by colour
};

PlotRow read_plot_row(const platform::Screen& screen, int y, int from_x, int to_x) {
    PlotRow row;
    int before = 0;
    for (int x = from_x; x <= to_x; ++x) {
        const int colour = screen.at(x, y);
        row.lit += colour != 0 ? 1 : 0;
        if (colour != 0 && colour != before) {
            ++row.runs[colour];
        }
        before = colour;
    }
    return row;
}

// Lines on the same values (carriers of a trait all the living have, traits nobody has at 0)
// each show along the whole stretch, taking turns in short dashes; the frames' axis stays told
// from a line at 0, a grey one too. Level lines on a contest of a few frames as of many.
TEST(Panel, LinesOnTheSameValuesEachShowInDashesInTurn) {
    const struct {
        const char* name;
        std::int64_t frames;
        std::int16_t living;
        std::array<std::int16_t, trait_count> carriers;
        int lines_on_top, lines_at_zero;
    } cases[] = {
        {"all have the cross", 300, 20, {0, 0, 20, 0}, 2, 3},
        {"all but the ring, three frames", 3, 8, {8, 0, 8, 8}, 4, 1},
        {"all have every trait", 300, 12, {12, 12, 12, 12}, 5, 0},
    };
    for (const auto& c : cases) {
        std::vector<explorer::Sample> series;
        for (std::int64_t frame = 1; frame <= c.frames; ++frame) {
            explorer::Sample sample;
            sample.frame = frame;
            sample.living = c.living;
            std::copy(c.carriers.begin(), c.carriers.end(), sample.carriers);
            series.push_back(sample);
        }
        explorer::Model model;
        model.restore(model.save(), nullptr, series, {});
        explorer::Pacing pacing;
        explorer::PanelState state;
        state.model = &model;
        state.pacing = &pacing;
        const int height = explorer::panel_part_height(explorer::PanelPart::views, 0);
        explorer::PanelFlow flow;
        flow.places.push_back({explorer::PanelPart::views, {0, 0, 320, height}});
        flow.columns = 1;
        flow.height = height;
        platform::Context canvas;
        explorer::draw_panel(canvas, state, flow);
        const platform::Screen& screen = canvas.screen;

        // The counts' axis is the longest upright run of lit pixels; the plot lies right of it.
        int axis_x = 0, axis_top = 0, axis_bottom = -1;
        for (int x = 0; x < 320; ++x) {
            for (int y = 0, run = 0; y < height; ++y) {
                run = screen.at(x, y) != 0 ? run + 1 : 0;
                if (run > axis_bottom - axis_top + 1) {
                    axis_x = x, axis_top = y - run + 1, axis_bottom = y;
                }
            }
        }
        int plot_right = axis_x;
        for (int y = axis_top; y <= axis_bottom; ++y) {
            for (int x = axis_x + 1; x < 320; ++x) {
                plot_right = screen.at(x, y) != 0 ? std::max(plot_right, x) : plot_right;
            }
        }
        const int plot_width = plot_right - axis_x;
        ASSERT_GT(plot_width, 200) << c.name;

        std::vector<int> line_rows;
        for (int y = axis_top; y <= axis_bottom; ++y) {
            if (read_plot_row(screen, y, axis_x + 1, plot_right).lit == plot_width) {
                line_rows.push_back(y);
            }
        }
        ASSERT_EQ(line_rows.size(), c.lines_at_zero > 0 ? 2u : 1u) << c.name;
        ASSERT_EQ(line_rows.back() == axis_bottom, c.lines_at_zero > 0) << c.name;
        const std::pair<int, int> expected[] = {{line_rows.front(), c.lines_on_top},
                                                {axis_bottom, c.lines_at_zero}};
        for (const auto& [y, lines] : expected) {
            const PlotRow row = read_plot_row(screen, y, axis_x + 1, plot_right);
            if (lines == 0) {
                EXPECT_GT(row.lit, plot_width / 3) << c.name << ": the axis";
                continue;
            }
            EXPECT_EQ(row.runs.size(), static_cast<std::size_t>(lines)) << c.name << " at " << y;
            for (const auto& [colour, runs] : row.runs) {
                // Dashes along the stretch, not a part of it each.
                EXPECT_GE(runs, lines == 1 ? 1 : 8)
                    << c.name << " at " << y << ", colour " << colour;
            }
        }
    }
}

} // namespace

namespace {

// Lit pixels of the band of text at y, from x to the column's right edge.
std::vector<bool> band_pixels(const platform::Screen& screen, int x, int y) {
    std::vector<bool> lit;
    for (int row = y; row < y + 8; ++row) {
        for (int column = x; column < explorer::panel_column_width; ++column) {
            lit.push_back(screen.at(column, row) != 0);
        }
    }
    return lit;
}

const explorer::PanelFlow::Place& place_of(const explorer::PanelFlow& flow,
                                           explorer::PanelPart part) {
    for (const explorer::PanelFlow::Place& place : flow.places) {
        if (place.part == part) {
            return place;
        }
    }
    throw std::logic_error("no such part");
}

// A variant is named under the status, its rules as given and wrapped whole; the program's
// run has no such row. The legend says what each trait does under the run's rules.
TEST(Panel, NamesTheVariantBesideThePicture) {
    explorer::Model model;
    explorer::Pacing pacing;
    rules variant = faithful_rules;
    variant.kill_bonus[2] = 0;
    variant.slots = 60;
    const struct {
        const rules* variant;
        const char* row4;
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
        const explorer::PanelFlow flow =
            explorer::whole_panel_flow(explorer::variant_rows(c.variant));
        platform::Context canvas;
        explorer::draw_panel(canvas, state, flow);
        const int status_height = place_of(flow, explorer::PanelPart::status).area.height;
        if (*c.row4 == '\0') {
            EXPECT_EQ(status_height, 40);
        } else {
            EXPECT_EQ(status_height, 50);
            platform::Screen expected{};
            platform::draw_text(expected, 8, 4 * 10 + 1, c.row4, 14);
            EXPECT_EQ(band_pixels(canvas.screen, 0, 41), band_pixels(expected, 0, 41)) << c.row4;
        }
        // The cross's legend line, right of its sample figure.
        const int y = place_of(flow, explorer::PanelPart::views).area.y + (9 + 2 * 2) * 10 + 1;
        platform::Screen legend{};
        platform::draw_text(legend, 40, y, c.cross, 12); // the cross's chart colour
        EXPECT_EQ(band_pixels(canvas.screen, 40, y), band_pixels(legend, 40, y)) << c.cross;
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
        const explorer::PanelFlow flow = explorer::whole_panel_flow(0);
        explorer::draw_panel(canvas, state, flow);
        const platform::Rect views = place_of(flow, explorer::PanelPart::views).area;
        for (int y = 0; y < flow.height; ++y) {
            for (int x = 0; x < explorer::panel_column_width; ++x) {
                const bool figure = x < 32 && y >= views.y + 90;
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

namespace {

// Every size gets a picture inside the window and a panel beside or below it that overlaps
// nothing; the sizes people use get the arrangement they expect.
TEST(PanelLayout, ThePictureKeepsPriorityAndTheTextGrowsWithTheWindow) {
    const struct {
        int width, height;
        int scale;         // the text's whole factor; 0: any
        int parts;         // how many parts show
        int picture_lines; // at least
    } cases[] = {
        {1920, 960, 2, 5, 960}, // opened on 1920 x 1080
        {960, 480, 1, 5, 480},  // opened on 1280 x 720 and 1366 x 768
        {1920, 1080, 2, 5, 960}, {2560, 1440, 2, 5, 1440}, {700, 1400, 2, 5, 480},
        {3000, 800, 2, 5, 800},  {1280, 720, 1, 5, 720},   {640, 480, 1, 0, 360},
        {500, 600, 1, 0, 300},   {320, 240, 0, 0, 180},
    };
    for (const auto& c : cases) {
        const explorer::WindowLayout layout = explorer::window_layout(c.width, c.height, 0);
        const platform::Rect picture =
            platform::picture_destination(layout.picture_area.width, layout.picture_area.height);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        if (c.scale != 0) {
            EXPECT_EQ(layout.scale, c.scale) << where;
        }
        if (c.parts != 0) {
            EXPECT_EQ(static_cast<int>(layout.flow.places.size()), c.parts) << where;
        }
        EXPECT_GE(picture.height, c.picture_lines) << where;
    }
    for (int width = 200; width <= 3400; width += 97) {
        for (int height = 150; height <= 2200; height += 89) {
            const explorer::WindowLayout layout = explorer::window_layout(width, height, 1);
            const std::string where = std::to_string(width) + "x" + std::to_string(height);
            const platform::Rect window{0, 0, width, height};
            const platform::Rect picture = platform::picture_destination(
                layout.picture_area.width, layout.picture_area.height);
            ASSERT_FALSE(picture.empty()) << where;
            if (layout.panel.empty()) {
                continue;
            }
            EXPECT_EQ(platform::intersect(layout.panel, window), layout.panel) << where;
            EXPECT_TRUE(platform::intersect(layout.panel, layout.picture_area).empty()) << where;
            EXPECT_EQ(layout.panel.width,
                      layout.flow.columns * explorer::panel_column_width * layout.scale)
                << where;
            EXPECT_EQ(layout.panel.height, layout.flow.height * layout.scale) << where;
        }
    }
}

TEST(PanelLayout, TheWindowOpensAtTheLargestWholeFactorThatFitsTheWorkArea) {
    const struct {
        int width, height;
        std::optional<platform::Rect> size;
    } cases[] = {
        {1920, 1080, platform::Rect{0, 0, 1920, 960}},
        {1920, 1050, platform::Rect{0, 0, 1920, 960}},
        {1280, 720, platform::Rect{0, 0, 960, 480}},
        {1366, 768, platform::Rect{0, 0, 960, 480}},
        {2560, 1440, platform::Rect{0, 0, 1920, 960}},
        {3840, 2160, platform::Rect{0, 0, 3840, 1920}},
        {800, 600, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::opening_size(c.width, c.height, 0), c.size)
            << c.width << "x" << c.height;
    }
}

// Lines break at spaces, a long path after a slash, and only a word longer than a line with no
// slash in it is broken inside.
TEST(Panel, WrapsWordsWhole) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* text;
        std::size_t width;
        Lines lines;
    } cases[] = {
        {"", 10, {}},
        {"SAVED IN A FOLDER", 10, {"SAVED IN A", "FOLDER"}},
        {"NOT SAVED: cannot\nNo space", 40, {"NOT SAVED: cannot", "No space"}},
        {"SAVED /home/ann/Pictures/organisms/x.png",
         20,
         {"SAVED", "/home/ann/Pictures/", "organisms/x.png"}},
        {"ABCDEFGHIJKL", 5, {"ABCDE", "FGHIJ", "KL"}},
        {"A  B", 2, {"A", "B"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(explorer::wrap_words(c.text, c.width), c.lines) << c.text;
    }
}

} // namespace
