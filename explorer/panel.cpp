#include "explorer/panel.h"

#include "organism/organism.h"
#include "organism/traits.h"
#include "platform/raster.h"
#include "variant/rule_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace explorer {

namespace {

constexpr std::uint8_t black = 0;
constexpr std::uint8_t grey = 7;
constexpr std::uint8_t yellow = 14;
constexpr std::uint8_t white = 15;
// The panel writes in capitals, as the program's screen does.
std::string upper(std::string_view words) {
    std::string line(words);
    for (char& c : line) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return line;
}

std::string trait_name(int h) {
    return upper(trait_descriptions[h].name);
}

// The charts' lines in the colours the legend's marks read as on black, lighter still where
// those would be too dim to read there (brown, light blue): every line and word on the panel
// keeps a contrast of 4.5 : 1 at least.
std::uint8_t trait_colour(int h) {
    switch (trait_descriptions[h].chart_color) {
    case 6: return 14; // brown: yellow
    case 9: return 11; // light blue: light cyan
    default: return static_cast<std::uint8_t>(trait_descriptions[h].chart_color);
    }
}

// What a trait does under the run's rules: the trait table's words for the program's.
std::string trait_effect(int h, const rules& variant) {
    if (variant == faithful_rules) {
        return trait_name(h) + ": " + upper(trait_descriptions[h].in_numbers);
    }
    const int litter = variant.litter_bonus[h];
    const int kill = variant.kill_bonus[h];
    std::string effect = trait_name(h) + ":";
    if (litter != 0) {
        effect += " LITTERS UP TO " + std::to_string(litter < 0 ? -litter : litter) +
                  (litter < 0 ? " SMALLER" : " LARGER");
    }
    if (kill != 0) {
        effect += (litter != 0 ? ", " : " ") + std::string(kill > 0 ? "+" : "") +
                  std::to_string(kill) + (litter != 0 ? " IN FIGHTS" : " TO WIN A FIGHT");
    }
    return litter == 0 && kill == 0 ? effect + " NO EFFECT" : effect;
}

// The variant's name on one row of the panel, cut with ".." when longer than the row.
std::string variant_line(const rules& variant) {
    const std::string line = upper("variant: " + variant::describe_rules(variant));
    return line.size() <= panel_columns ? line : line.substr(0, panel_columns - 2) + "..";
}

struct ButtonPlace {
    CommandId button;
    int column, row, width; // in cells; three rows high, the label on the middle one
};

constexpr ButtonPlace button_places[] = {
    {CommandId::pause, 0, 4, 10},        {CommandId::step, 10, 4, 10},
    {CommandId::slower, 20, 4, 10},      {CommandId::faster, 30, 4, 10},
    {CommandId::next_contest, 0, 7, 10}, {CommandId::new_run, 10, 7, 10},
    {CommandId::save, 20, 7, 10},        {CommandId::quit, 30, 7, 10},
    {CommandId::run_seed, 0, 10, 20},    {CommandId::back, 20, 10, 10},
    {CommandId::tree, 30, 10, 10}, // the skip button's place, outside the survivor screen
    {CommandId::skip, 30, 10, 10},
};

// Skip and the tree share a place: skip only during the survivor screen, the tree outside it.
bool button_shown(CommandId button, bool survivor_screen) {
    return button == CommandId::skip ? survivor_screen
                                     : button != CommandId::tree || !survivor_screen;
}

constexpr std::size_t panel_width = panel_columns;
constexpr int legend_row = 15;
// The lowest row the legend fits from.
// The timeline keeps the block's last rows: the legend (13 rows) and a message stop above it.
constexpr int timeline_row = timeline_top / 8;
constexpr int last_legend_row = timeline_row - 13;
constexpr int chart_top = 8; // pixels, in block 1
constexpr int chart_height = 88;
constexpr int chart_label_columns = 3;      // for the counts beside the axis
constexpr std::int64_t chart_window = 5000; // a longer contest shows its last frames
constexpr int inspector_row = 14;           // cells, in block 1

std::string number(std::int64_t value) {
    return std::to_string(value);
}

void text(platform::Screen& screen, int column, int row, const std::string& line,
          std::uint8_t colour = white) {
    platform::draw_text(screen, column * 8, row * 8, line.c_str(), colour);
}

// The seed field shows the end of what is typed when that is longer than it.
constexpr std::size_t seed_field_characters = 12;

std::string button_label(CommandId button, const PanelState& state) {
    if (button == CommandId::run_seed) {
        if (!state.seed_field) {
            return "SEED: TYPE";
        }
        std::string typed(state.seed_text);
        if (typed.size() > seed_field_characters) {
            typed = ".." + typed.substr(typed.size() - seed_field_characters + 2);
        }
        return "SEED: " + typed + "_";
    }
    for (const Command& command : commands()) {
        if (command.id == button) {
            return label_of(command, *state.pacing, true);
        }
    }
    return "";
}

void draw_button(platform::Screen& screen, const ButtonPlace& place, const std::string& label) {
    // The outline runs through the border cells only, never through the label's.
    const int left = place.column * 8 + 2;
    const int top = place.row * 8 + 2;
    platform::draw_rectangle(screen, left, top, (place.column + place.width) * 8 - 3,
                             (place.row + 3) * 8 - 3, grey);
    const int column = place.column + (place.width - static_cast<int>(label.size())) / 2;
    text(screen, column, place.row + 1, label);
}

// Births above the middle and deaths below it, faint, each column the frames it covers; the
// contests' first frames in grey and the frame shown in yellow, over them.
void draw_timeline(platform::Screen& screen, const Moments& moments, std::int64_t shown) {
    if (moments.furthest() <= 0) {
        return;
    }
    const std::vector<TimelineBin> columns = timeline_columns(moments, panel_block_width);
    std::int32_t most = 1;
    for (const TimelineBin& column : columns) {
        most = std::max({most, column.births, column.deaths});
    }
    const int middle = timeline_top + timeline_height / 2;
    const int reach = timeline_height / 2 - 1;
    for (int x = 0; x < panel_block_width; ++x) {
        const int up = columns[x].births == 0 ? 0 : 1 + (columns[x].births * (reach - 1)) / most;
        const int down = columns[x].deaths == 0 ? 0 : 1 + (columns[x].deaths * (reach - 1)) / most;
        if (up > 0) {
            platform::draw_line(screen, x, middle - 1, x, middle - up, grey);
        }
        if (down > 0) {
            platform::draw_line(screen, x, middle, x, middle + down - 1, grey);
        }
    }
    const int bottom = timeline_top + timeline_height - 1;
    for (const std::int64_t start : moments.contest_starts()) {
        const int x = timeline_column(moments, panel_block_width, start);
        platform::draw_line(screen, x, timeline_top + 2, x, bottom - 2, white);
    }
    const int x = timeline_column(moments, panel_block_width, shown);
    platform::draw_line(screen, x, timeline_top, x, bottom, yellow);
}

void draw_status(platform::Screen& screen, const PanelState& state) {
    const Model& model = *state.model;
    const Pacing& pacing = *state.pacing;
    text(screen, 0, 0, "SEED " + number(state.seed) + "  CONTEST " + number(model.contest()));
    text(screen, 0, 1,
         "FRAME " + number(model.frame()) + "  IN CONTEST " + number(model.contest_frame()));
    std::string mode = pacing.paused()               ? "PAUSED"
                       : pacing.running_to_contest() ? "TO NEXT CONTEST"
                                                     : "RUNNING";
    text(screen, 0, 2, "SPEED " + std::string(Pacing::speed_name(pacing.speed())) + "  " + mode,
         pacing.paused() ? yellow : white);
    // Nobody should take a variant's run for the program's.
    if (state.variant != nullptr && *state.variant != faithful_rules) {
        text(screen, 0, 3, variant_line(*state.variant), yellow);
    }
    const bool survivor = pacing.in_survivor_screen();
    for (const ButtonPlace& place : button_places) {
        if (button_shown(place.button, survivor)) {
            draw_button(screen, place, button_label(place.button, state));
        }
    }
    if (survivor) {
        const int seconds = static_cast<int>(std::ceil(pacing.survivor_seconds_left()));
        text(screen, 0, 13, "SURVIVOR SCREEN: " + number(seconds) + " S LEFT", yellow);
    }
    if (state.moments != nullptr) {
        draw_timeline(screen, *state.moments, model.frame());
    }
}

// The message's lines, wrapped to the block's width after a slash or at a space, so that a
// long path or reason is shown whole.
std::vector<std::string> message_lines(std::string_view message) {
    std::vector<std::string> lines;
    while (!message.empty()) {
        const std::size_t newline = message.find('\n');
        std::string_view line = message.substr(0, newline);
        message =
            newline == std::string_view::npos ? std::string_view() : message.substr(newline + 1);
        while (line.size() > panel_width) {
            const std::string_view head = line.substr(0, panel_width + 1);
            std::size_t cut = head.rfind(' ');
            std::size_t next = cut + 1;
            if (cut == std::string_view::npos || cut == 0) {
                cut = line.substr(0, panel_width).rfind('/');
                cut = cut == std::string_view::npos || cut == 0 ? panel_width : cut + 1;
                next = cut;
            }
            lines.emplace_back(line.substr(0, cut));
            line.remove_prefix(next);
        }
        lines.emplace_back(line);
    }
    return lines;
}

// The message under the buttons, below the survivor screen's row while that shows; the rows
// it needs past the legend's usual place push the legend down, or take its place. Returns the
// legend's row, or none when the message needs them all.
std::optional<int> draw_message(platform::Screen& screen, const PanelState& state) {
    const std::vector<std::string> lines = message_lines(state.message);
    const int first = state.pacing->in_survivor_screen() ? 14 : 13;
    int row = first;
    for (const std::string& line : lines) {
        if (row >= timeline_row) {
            break;
        }
        text(screen, 0, row++, line, grey);
    }
    if (row <= legend_row) {
        return legend_row;
    }
    if (row <= last_legend_row) {
        return last_legend_row;
    }
    return std::nullopt;
}

// Each mark on a sample circle, drawn by the figure code itself on the canvas.
void draw_legend(platform::Context& canvas, const rules& variant, int legend_row) {
    text(canvas.screen, 0, legend_row, "MARKS", grey);
    platform::ContextBinding binding(canvas);
    for (int h = 0; h < trait_count; ++h) {
        const int row = legend_row + 1 + 3 * h;
        organism sample{};
        sample.color = 10;
        sample.size = 8;
        sample.exist = 1;
        sample.trait[h] = 1;
        sample.x = 16;
        sample.y = static_cast<std::int16_t>(row * 8 + 12);
        sample.place(sample.x, sample.y);
        text(canvas.screen, 4, row + 1, trait_effect(h, variant));
    }
}

// A tick step of 1, 2 or 5 times a power of ten that reaches `top` in `count` steps or fewer.
std::int64_t tick_step(std::int64_t top, std::int64_t count) {
    for (std::int64_t power = 1;; power *= 10) {
        for (const std::int64_t step : {power, 2 * power, 5 * power}) {
            if (step * count >= top) {
                return step;
            }
        }
    }
}

// The living count and each trait's carriers, with a scale: counts up to the highest shown on
// the left, the frames of this contest below (its last chart_window frames when longer), one
// point per column, the mean of the samples it covers, so that the lines stay lines.
void draw_charts(platform::Screen& screen, int top, const Model& model) {
    const auto series = model.series();
    const Sample last = series.empty() ? Sample{} : series.back();
    text(screen, 0, top / 8 - 1,
         "LIVING " + number(last.living) + "  BIRTHS " + number(last.births) + "  DEATHS " +
             number(last.deaths));
    // Values run from the middle of the chart's first text row to the middle of its last, so
    // that the numbers beside the axis sit on the grid, level with their ticks.
    const int first_row = top / 8;
    const int last_row = first_row + chart_height / 8 - 1;
    const int axis_x = chart_label_columns * 8 + 2;
    const int right = panel_block_width - 1;
    const int y_top = first_row * 8 + 4;
    const int y_zero = last_row * 8 + 4;
    const std::int64_t contest_start = series.empty() ? 0 : series.front().frame - 1;
    std::size_t begin = 0;
    while (begin < series.size() && series[begin].frame <= last.frame - chart_window) {
        ++begin;
    }
    std::int16_t highest = 4;
    for (std::size_t i = begin; i < series.size(); ++i) {
        highest = std::max(highest, series[i].living);
    }
    const std::int64_t step = tick_step(highest, 3);
    const std::int64_t scale_top = (highest + step - 1) / step * step;
    auto y_of = [&](double value) {
        return y_zero - static_cast<int>(std::lround(value * (y_zero - y_top) / scale_top));
    };
    platform::draw_line(screen, axis_x, y_top - 2, axis_x, y_zero, grey);
    platform::draw_line(screen, axis_x, y_zero, right, y_zero, grey);
    for (const std::int64_t value : {scale_top, scale_top / 2, std::int64_t{0}}) {
        const int y = y_of(static_cast<double>(value));
        const std::string label = number(value);
        text(screen, chart_label_columns - static_cast<int>(label.size()), (y - 4) / 8, label,
             grey);
        platform::draw_line(screen, axis_x - 2, y, axis_x, y, grey);
    }
    const std::size_t count = series.size() - begin;
    const std::int64_t first_frame = count == 0 ? 1 : series[begin].frame - contest_start;
    const std::int64_t last_frame = count == 0 ? 1 : last.frame - contest_start;
    const std::int64_t span = std::max<std::int64_t>(last_frame - first_frame, 1);
    const int width = right - axis_x - 1;
    auto x_of = [&](std::int64_t frame) {
        return axis_x + 1 + static_cast<int>((frame - first_frame) * width / span);
    };
    // The first and last frame shown, in this contest's numbers, under the axis's ends.
    const int label_row = last_row + 1;
    text(screen, chart_label_columns, label_row, "FRAME " + number(first_frame), grey);
    const std::string end_label = number(last_frame);
    text(screen, panel_columns - static_cast<int>(end_label.size()), label_row, end_label, grey);
    for (const int tick : {x_of(first_frame), x_of(first_frame + span)}) {
        platform::draw_line(screen, tick, y_zero, tick, y_zero + 2, grey);
    }
    if (count == 0) {
        return;
    }
    const int columns = std::max(1, x_of(last_frame) - x_of(first_frame));
    for (int line = trait_count; line >= 0; --line) {
        const std::uint8_t colour = line == trait_count ? white : trait_colour(line);
        int previous_x = -1;
        int previous_y = 0;
        std::size_t from = begin;
        for (int column = 0; column <= columns; ++column) {
            const std::size_t to =
                begin +
                static_cast<std::size_t>(static_cast<std::int64_t>(count - 1) * column / columns);
            // Fewer samples than columns: each column shows its nearest sample.
            from = std::min(from, to);
            double sum = 0;
            for (std::size_t i = from; i <= to; ++i) {
                sum += line == trait_count ? series[i].living : series[i].carriers[line];
            }
            const int x = x_of(series[to].frame - contest_start);
            const int y = y_of(sum / static_cast<double>(to - from + 1));
            if (previous_x >= 0) {
                platform::draw_line(screen, previous_x, previous_y, x, y, colour);
            } else {
                platform::set_pixel(screen, x, y, colour);
            }
            previous_x = x;
            previous_y = y;
            from = to + 1;
        }
    }
    const int key_row = label_row + 1;
    text(screen, 0, key_row, "LIVING", white);
    int column = 7;
    for (int h = 0; h < trait_count; ++h) {
        text(screen, column, key_row, trait_name(h), trait_colour(h));
        column += static_cast<int>(trait_name(h).size()) + 1;
    }
}

// The tree fills block 1 below its title row; leaves get equal columns, levels equal rows.
constexpr int tree_left = 6;
constexpr int tree_right = panel_block_width - 6;
constexpr int tree_top = 20;
constexpr int tree_bottom = panel_block_height - 8;

struct TreePoint {
    int x, y;
};

TreePoint tree_point(const TreeLayout& layout, const TreePlace& place) {
    const int width = tree_right - tree_left;
    const int height = tree_bottom - tree_top;
    const int x = tree_left + static_cast<int>(place.column * width / std::max(1, layout.columns));
    const int y = tree_top + (layout.levels > 1 ? place.level * height / (layout.levels - 1) : 0);
    return {x, y};
}

void fill_square(platform::Screen& screen, int x, int y, int half, std::uint8_t colour) {
    for (int row = y - half; row <= y + half; ++row) {
        platform::draw_line(screen, x - half, row, x + half, row, colour);
    }
}

// Lines from each node down to the nodes below it, in its founder's colour; the living filled,
// the dead where lines part hollow, the most recent common ancestor of the living ringed in
// yellow; a stretch of more than one generation labelled with its length where there is room.
void draw_tree(platform::Screen& screen, int top, const Model& model, const TreeLayout& layout) {
    const FamilyTree& tree = model.tree();
    const auto nodes = tree.nodes();
    const std::int64_t mrca = tree.common_ancestor_of_all();
    text(screen, 0, top / 8,
         "TREE OF THE LIVING" +
             (mrca != lineage::no_id ? "  MRCA #" + number(mrca) : std::string("")),
         grey);
    std::vector<TreePoint> points(nodes.size());
    std::vector<std::uint8_t> colours(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TreePoint p = tree_point(layout, layout.places[i]);
        points[i] = {p.x, p.y + top};
        const lineage::Life* founder = model.founder(nodes[i].life.founder);
        colours[i] = readable_on_black(
            static_cast<std::uint8_t>(founder != nullptr ? founder->at_birth.color : 15));
    }
    const auto index_of = [&](std::int64_t id) {
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (nodes[j].life.id == id) {
                return j;
            }
        }
        return nodes.size();
    };
    struct Label {
        int x, y, width;
        std::string words;
    };
    std::vector<Label> labels;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::size_t up = index_of(nodes[i].above);
        if (up == nodes.size()) {
            continue;
        }
        const TreePoint from = points[up];
        const TreePoint to = points[i];
        platform::draw_line(screen, from.x, from.y, to.x, from.y, colours[i]);
        platform::draw_line(screen, to.x, from.y, to.x, to.y, colours[i]);
        if (const std::int32_t length = tree.edge_length(nodes[i]); length > 1) {
            const std::string words = number(length);
            labels.push_back(
                {to.x + 3, (from.y + to.y) / 2 - 3, static_cast<int>(words.size()) * 8, words});
        }
    }
    // The longest stretches first; a label goes where it crosses no line and no other label.
    std::sort(labels.begin(), labels.end(),
              [](const Label& a, const Label& b) { return a.width > b.width; });
    std::vector<Label> placed;
    for (const Label& label : labels) {
        bool free = label.x + label.width <= panel_block_width;
        for (std::size_t i = 0; free && i < nodes.size(); ++i) {
            const std::size_t up = index_of(nodes[i].above);
            const int x = points[i].x;
            const int y1 = up == nodes.size() ? points[i].y : points[up].y;
            free = !(x >= label.x - 1 && x < label.x + label.width && y1 <= label.y + 8 &&
                     points[i].y + 2 >= label.y);
        }
        for (const Label& other : placed) {
            free = free && (label.x + label.width <= other.x || other.x + other.width <= label.x ||
                            label.y + 8 <= other.y || other.y + 8 <= label.y);
        }
        if (free) {
            platform::draw_text(screen, label.x, label.y, label.words.c_str(), grey);
            placed.push_back(label);
        }
    }
    const std::int64_t inspected = model.inspected() != nullptr ? model.inspected()->id : -1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TreePoint p = points[i];
        if (nodes[i].life.living()) {
            fill_square(screen, p.x, p.y, 2, colours[i]);
        } else {
            fill_square(screen, p.x, p.y, 2, black);
            platform::draw_rectangle(screen, p.x - 2, p.y - 2, p.x + 2, p.y + 2, colours[i]);
        }
        if (nodes[i].life.id == mrca) {
            platform::draw_circle(screen, p.x, p.y, 5, yellow);
        }
        if (nodes[i].life.id == inspected) {
            platform::draw_rectangle(screen, p.x - 4, p.y - 4, p.x + 4, p.y + 4, white);
        }
    }
}

std::string traits_of(const organism& o) {
    std::string names;
    for (int h = 0; h < trait_count; ++h) {
        if (o.trait[h] == 1) {
            names += names.empty() ? "" : " ";
            names += trait_name(h);
        }
    }
    return names.empty() ? "NONE" : names;
}

std::string who(const Model& model, std::int64_t id) {
    const lineage::Life* life = model.find(id);
    if (life == nullptr) {
        return "#" + number(id);
    }
    return "#" + number(id) + " (SLOT " + number(life->slot) + ")";
}

} // namespace

std::vector<std::string> inspector_lines(const Model& model, bool survivor_screen) {
    std::vector<std::string> lines;
    if (survivor_screen) {
        const auto line = model.survivor_line();
        if (line.empty()) {
            lines.push_back("NO SURVIVOR");
            return lines;
        }
        lines.push_back("SURVIVOR'S LINE TO ITS FOUNDER:");
        // The survivor's end of a long line and always its founder, with the count between
        // them (the line is kept whole only to max_line_kept).
        constexpr std::size_t shown = 13;
        const lineage::Life* previous = nullptr;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const lineage::Life& life = line[i];
            if (i + 1 < line.size() && i + 1 >= shown) {
                continue;
            }
            if (previous != nullptr && previous->ancestors - life.ancestors > 1) {
                lines.push_back("  ... " + number(previous->ancestors - life.ancestors - 1) +
                                " MORE ANCESTORS");
            }
            lines.push_back("  #" + number(life.id) + " SLOT " + number(life.slot) + " GEN " +
                            number(life.generation) + (life.generation == 0 ? " FOUNDER" : ""));
            previous = &life;
        }
        if (line.back().generation != 0) {
            lines.push_back("  OLDER ANCESTORS NOT KEPT");
        }
        return lines;
    }
    const lineage::Life* life = model.inspected();
    if (life == nullptr) {
        lines.push_back("CLICK AN ORGANISM TO INSPECT IT");
        return lines;
    }
    const organism* now = model.record(*life);
    const organism& o = now != nullptr ? *now : life->at_birth;
    lines.push_back("INSPECTING #" + number(life->id) + (now != nullptr ? "" : " (DEAD)"));
    lines.push_back("SLOT " + number(life->slot) + "  SIZE " + number(o.size) + "  COLOUR " +
                    number(o.color));
    lines.push_back("TRAITS " + traits_of(o));
    lines.push_back("FERTILE " + number(o.fertile) + "  TURNS " + number(o.turns));
    lines.push_back("AGE " + number(model.age(*life)) + " FRAMES  GENERATION " +
                    number(life->generation));
    if (life->parent_a == lineage::no_id) {
        lines.push_back("PARENTS NONE: A FOUNDER");
    } else {
        lines.push_back("PARENTS #" + number(life->parent_a) + " AND #" + number(life->parent_b));
    }
    lines.push_back("BORN IN FRAME " + number(life->born_frame));
    lines.push_back("CHILDREN SO FAR " + number(life->children));
    lines.push_back("FOUNDER SLOT " + number(life->founder));
    if (!life->living()) {
        lines.push_back("KILLED IN FRAME " + number(life->died_frame));
        lines.push_back("  BY " + who(model, life->killer));
    }
    return lines;
}

void draw_panel(platform::Context& canvas, const PanelState& state) {
    platform::Screen& screen = canvas.screen;
    platform::fill_screen(screen, black);
    draw_status(screen, state);
    canvas.graphics_ready = true;
    const std::optional<int> legend = draw_message(screen, state);
    const int block = panel_block_height;
    const std::vector<std::string> lines =
        inspector_lines(*state.model, state.pacing->in_survivor_screen());
    // The tree takes block 1 and the inspector the legend's place.
    const int first_row =
        state.tree_shown ? legend.value_or(timeline_row) : panel_rows + inspector_row;
    const int last_row = state.tree_shown ? timeline_row : 2 * panel_rows;
    if (state.tree_shown) {
        TreePicture& picture = *state.tree;
        const Model& model = *state.model;
        const std::int64_t inspected =
            model.inspected() != nullptr ? model.inspected()->id : lineage::no_id;
        if (!picture.drawn || picture.version != model.tree().version() ||
            picture.inspected != inspected) {
            platform::fill_screen(picture.screen, black);
            draw_tree(picture.screen, 0, model, picture.layout.of(model.tree()));
            picture.drawn = true;
            picture.version = model.tree().version();
            picture.inspected = inspected;
        }
        for (int y = 0; y < panel_block_height; ++y) {
            const auto from = picture.screen.pixels.begin() + y * platform::screen_width;
            std::copy(from, from + panel_block_width,
                      screen.pixels.begin() + (block + y) * platform::screen_width);
        }
    } else {
        if (legend) {
            draw_legend(canvas, state.variant != nullptr ? *state.variant : faithful_rules,
                        *legend);
        }
        draw_charts(screen, block + chart_top, *state.model);
    }
    for (std::size_t i = 0; i < lines.size() && first_row + static_cast<int>(i) < last_row; ++i) {
        text(screen, 0, first_row + static_cast<int>(i), lines[i].substr(0, panel_width));
    }
}

std::optional<std::int64_t> panel_tree_node_at(int x, int y, const FamilyTree& tree,
                                               const TreeLayout& layout) {
    std::optional<std::int64_t> best;
    int best_distance = 0;
    const auto nodes = tree.nodes();
    for (std::size_t i = 0; i < nodes.size() && i < layout.places.size(); ++i) {
        const TreePoint p = tree_point(layout, layout.places[i]);
        const int distance = std::abs(p.x - x) + std::abs(p.y - y);
        if (distance <= 6 && (!best || distance < best_distance)) {
            best = nodes[i].life.id;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<std::int64_t> timeline_frame_at(int block, int x, int y, std::int64_t furthest) {
    if (block != 0 || furthest <= 0 || x < 0 || x >= panel_block_width || y < timeline_top ||
        y >= timeline_top + timeline_height) {
        return std::nullopt;
    }
    // The frame at the middle of the column.
    return std::max<std::int64_t>(1, (2 * x + 1) * furthest / (2 * panel_block_width));
}

std::optional<CommandId> panel_button_at(int block, int x, int y, bool survivor) {
    if (block != 0) {
        return std::nullopt;
    }
    for (const ButtonPlace& place : button_places) {
        if (!button_shown(place.button, survivor)) {
            continue;
        }
        if (x >= place.column * 8 && x < (place.column + place.width) * 8 && y >= place.row * 8 &&
            y < (place.row + 3) * 8) {
            return place.button;
        }
    }
    return std::nullopt;
}

} // namespace explorer
