#include "explorer/panel.h"

#include "explorer/organism_rows.h"

#include "organism/organism.h"
#include "organism/traits.h"
#include "platform/raster.h"
#include "platform/scaling.h"
#include "variant/rule_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <tuple>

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

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string trait_name(int h) {
    return upper(trait_descriptions[h].name);
}

// Text on a part's grid: rows of 10 pixels, the glyph one pixel down, and cells of 8 counted
// from the column's edge, so that every part's text lines up with every other's.
struct Pen {
    platform::Screen& screen;
    int left, top; // the part's top left on the canvas

    // At a cell counted from the column's edge (buttons use the margin cells too).
    void at_cell(int cell, int row, const std::string& line, std::uint8_t colour = white) const {
        platform::draw_text(screen, left + cell * 8, top + row * panel_row_height + 1, line.c_str(),
                            colour);
    }
    // At a column of the text, one cell in from the column's edge.
    void text(int column, int row, const std::string& line, std::uint8_t colour = white) const {
        at_cell(column + 1, row, line, colour);
    }
};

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

std::vector<std::string> variant_lines(const rules* variant) {
    if (variant == nullptr || *variant == faithful_rules) {
        return {};
    }
    return wrap_words(upper("variant: " + variant::describe_rules(*variant)), panel_text_columns);
}

// Heights in panel pixels; the notes hold the message and the inspector, the views the charts
// with the legend, or the tree.
constexpr int status_rows = 4;
constexpr int button_row_height = 3 * panel_row_height;
constexpr int buttons_height = 3 * button_row_height;
constexpr int timeline_part_height = 3 * panel_row_height;
constexpr int notes_rows = 13;
constexpr int chart_rows = 9;
constexpr int legend_rows = 2 * trait_count;
constexpr int views_height = (chart_rows + legend_rows) * panel_row_height;

struct ButtonPlace {
    CommandId button;
    int column, row, width; // in cells from the column's edge, button rows; the label centred
};

constexpr ButtonPlace button_places[] = {
    {CommandId::pause, 0, 0, 10},        {CommandId::step, 10, 0, 10},
    {CommandId::slower, 20, 0, 10},      {CommandId::faster, 30, 0, 10},
    {CommandId::next_contest, 0, 1, 10}, {CommandId::new_run, 10, 1, 10},
    {CommandId::save, 20, 1, 10},        {CommandId::quit, 30, 1, 10},
    {CommandId::run_seed, 0, 2, 20},     {CommandId::back, 20, 2, 10},
    {CommandId::tree, 30, 2, 10}, // the skip button's place, outside the survivor screen
    {CommandId::skip, 30, 2, 10},
};

// Skip and the tree share a place: skip only during the survivor screen, the tree outside it.
bool button_shown(CommandId button, bool survivor_screen) {
    return button == CommandId::skip ? survivor_screen
                                     : button != CommandId::tree || !survivor_screen;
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

void draw_status(const Pen& pen, const PanelState& state) {
    const Model& model = *state.model;
    const Pacing& pacing = *state.pacing;
    pen.text(0, 0, "SEED " + number(state.seed) + ", CONTEST " + number(model.contest()));
    pen.text(0, 1,
             "FRAME " + number(model.frame()) + ", IN CONTEST " + number(model.contest_frame()));
    const std::string mode = pacing.paused()               ? "PAUSED"
                             : pacing.running_to_contest() ? "TO NEXT CONTEST"
                                                           : "RUNNING";
    pen.text(0, 2, "SPEED " + std::string(Pacing::speed_name(pacing.speed())) + ", " + mode,
             pacing.paused() ? yellow : white);
    if (pacing.in_survivor_screen()) {
        const int seconds = static_cast<int>(std::ceil(pacing.survivor_seconds_left()));
        pen.text(0, 3, "SURVIVOR SCREEN, " + number(seconds) + " S LEFT", yellow);
    }
    // Nobody should take a variant's run for the program's.
    int row = status_rows;
    for (const std::string& line : variant_lines(state.variant)) {
        pen.text(0, row++, line, yellow);
    }
}

void draw_buttons(const Pen& pen, const PanelState& state) {
    const bool survivor = state.pacing->in_survivor_screen();
    for (const ButtonPlace& place : button_places) {
        if (!button_shown(place.button, survivor)) {
            continue;
        }
        // The outline runs through the rows above and below the label's, never through it.
        const int top = pen.top + place.row * button_row_height;
        platform::draw_rectangle(pen.screen, pen.left + place.column * 8 + 2, top + 3,
                                 pen.left + (place.column + place.width) * 8 - 3, top + 26, grey);
        const std::string label = button_label(place.button, state);
        const int cell = place.column + (place.width - static_cast<int>(label.size())) / 2;
        pen.at_cell(cell, place.row * 3 + 1, label);
    }
}

// Births above the middle and deaths below it, faint, each column the frames it covers; the
// contests' first frames in white and the frame shown in yellow, over them.
void draw_timeline(const Pen& pen, const Moments* moments, std::int64_t shown) {
    if (moments == nullptr || moments->furthest() <= 0) {
        pen.text(0, 0, "TIMELINE", grey);
        return;
    }
    // The frame shown is counted once its pass is over; it may be the one after the furthest.
    pen.text(0, 0, "TIMELINE, FRAMES 1 TO " + number(std::max(moments->furthest(), shown)), grey);
    platform::Screen& screen = pen.screen;
    const int left = pen.left + timeline_left;
    const int top = pen.top + timeline_top;
    const std::vector<TimelineBin> columns = timeline_columns(*moments, timeline_width);
    std::int32_t most = 1;
    for (const TimelineBin& column : columns) {
        most = std::max({most, column.births, column.deaths});
    }
    const int middle = top + timeline_height / 2;
    const int reach = timeline_height / 2 - 1;
    for (int x = 0; x < timeline_width; ++x) {
        const int up = columns[x].births == 0 ? 0 : 1 + (columns[x].births * (reach - 1)) / most;
        const int down = columns[x].deaths == 0 ? 0 : 1 + (columns[x].deaths * (reach - 1)) / most;
        if (up > 0) {
            platform::draw_line(screen, left + x, middle - 1, left + x, middle - up, grey);
        }
        if (down > 0) {
            platform::draw_line(screen, left + x, middle, left + x, middle + down - 1, grey);
        }
    }
    const int bottom = top + timeline_height - 1;
    for (const std::int64_t start : moments->contest_starts()) {
        const int x = left + timeline_column(*moments, timeline_width, start);
        platform::draw_line(screen, x, top + 2, x, bottom - 2, white);
    }
    const int x = left + timeline_column(*moments, timeline_width, shown);
    platform::draw_line(screen, x, top, x, bottom, yellow);
}

// The message first, in grey, then the inspector: whole lines, as many as the rows hold.
void draw_notes(const Pen& pen, const PanelState& state) {
    int row = 0;
    for (const std::string& line : wrap_words(state.message, panel_text_columns)) {
        if (row < notes_rows) {
            pen.text(0, row++, line, grey);
        }
    }
    for (const std::string& line :
         inspector_lines(*state.model, state.pacing->in_survivor_screen())) {
        for (const std::string& wrapped : wrap_words(line, panel_text_columns)) {
            if (row < notes_rows) {
                pen.text(0, row++, wrapped);
            }
        }
    }
}

// Each mark on a sample circle, drawn by the figure code itself on the canvas, its effect
// beside it in the colour of its chart line: the legend is the charts' key too.
void draw_legend(platform::Context& canvas, const Pen& pen, const rules& variant, int first_row) {
    platform::ContextBinding binding(canvas);
    for (int h = 0; h < trait_count; ++h) {
        const int row = first_row + 2 * h;
        organism sample{};
        sample.color = 10;
        sample.size = 6;
        sample.exist = 1;
        sample.trait[h] = 1;
        sample.x = static_cast<std::int16_t>(pen.left + 20);
        sample.y = static_cast<std::int16_t>(pen.top + row * panel_row_height + 5);
        sample.place(sample.x, sample.y);
        int line_row = row;
        for (const std::string& line :
             wrap_words(trait_effect(h, variant), panel_text_columns - 4)) {
            if (line_row < row + 2) {
                pen.text(4, line_row++, line, trait_colour(h));
            }
        }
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

constexpr std::int64_t chart_window = 5000;  // a longer contest shows its last frames
constexpr int chart_lines = trait_count + 1; // each trait's carriers, then the living
constexpr int dash_length = 4;               // pixels of one colour where lines coincide

// Counts from 0 at `y_zero` up to `top` at `y_top`.
struct ChartScale {
    int y_zero, y_top;
    std::int64_t top;

    int y_of(double value) const {
        return y_zero - static_cast<int>(std::lround(value * (y_zero - y_top) / top));
    }
};

// A line's height at each of the plot's columns: the mean of the samples whose frames fall in
// the column, so that a long contest stays a line; between columns with samples (a short
// contest has fewer samples than columns), on the straight line from one to the next.
std::vector<int> line_heights(std::span<const Sample> shown, std::span<const int> sample_columns,
                              int line, int columns, const ChartScale& scale) {
    std::vector<int> heights(static_cast<std::size_t>(columns), scale.y_zero);
    int sampled = -1; // the last column with samples, once there is one
    std::size_t i = 0;
    while (i < shown.size()) {
        const int column = sample_columns[i];
        double sum = 0;
        std::size_t samples = 0;
        for (; i < shown.size() && sample_columns[i] == column; ++i, ++samples) {
            sum += line == trait_count ? shown[i].living : shown[i].carriers[line];
        }
        const int y = scale.y_of(sum / static_cast<double>(samples));
        heights[static_cast<std::size_t>(column)] = y;
        if (sampled >= 0) {
            const int from = heights[static_cast<std::size_t>(sampled)];
            for (int c = sampled + 1; c < column; ++c) {
                heights[static_cast<std::size_t>(c)] =
                    from + static_cast<int>(std::lround(static_cast<double>(y - from) *
                                                        (c - sampled) / (column - sampled)));
            }
        }
        sampled = column;
    }
    return heights;
}

// The lines column by column from `left`, the living first and each trait over it. Lines on the
// same pixels in a column take turns there, a dash each in the order they are drawn, so that
// lines on the same values show as dashes of each colour in turn and none hides another.
void draw_chart_lines(platform::Screen& screen, int left,
                      const std::array<std::vector<int>, chart_lines>& heights,
                      const std::array<std::uint8_t, chart_lines>& colours) {
    const int columns = static_cast<int>(heights[0].size());
    for (int c = 0; c < columns; ++c) {
        const auto at = static_cast<std::size_t>(c);
        const auto next = static_cast<std::size_t>(std::min(c + 1, columns - 1));
        for (int line = chart_lines - 1; line >= 0; --line) {
            const std::vector<int>& own = heights[static_cast<std::size_t>(line)];
            std::array<int, chart_lines> sharing{};
            int shared = 0;
            for (int other = chart_lines - 1; other >= 0; --other) {
                const std::vector<int>& theirs = heights[static_cast<std::size_t>(other)];
                if (theirs[at] == own[at] && theirs[next] == own[next]) {
                    sharing[static_cast<std::size_t>(shared++)] = other;
                }
            }
            const int turn = sharing[static_cast<std::size_t>((c / dash_length) % shared)];
            platform::draw_line(screen, left + c, own[at], left + static_cast<int>(next), own[next],
                                colours[static_cast<std::size_t>(turn)]);
        }
    }
}

// The living count (white, as its number above) and each trait's carriers, with a scale: counts up
// to the highest shown on the left, the frames of this contest below (its last chart_window frames
// when longer), one point per column.
void draw_charts(const Pen& pen, const Model& model) {
    platform::Screen& screen = pen.screen;
    const auto series = model.series();
    const Sample last = series.empty() ? Sample{} : series.back();
    pen.text(0, 0,
             "LIVING " + number(last.living) + ", BIRTHS " + number(last.births) + ", DEATHS " +
                 number(last.deaths));
    // Values run from the middle of the chart's first text row to the middle of its last, so
    // that the numbers beside the axis sit on the grid, level with their ticks.
    constexpr int first_row = 1;
    constexpr int last_row = 7;
    constexpr int label_columns = 3; // for the counts beside the axis
    const int axis_x = pen.left + 8 + label_columns * 8 + 2;
    const int right = pen.left + 8 + panel_text_columns * 8 - 1;
    const std::int64_t contest_start = series.empty() ? 0 : series.front().frame - 1;
    std::size_t begin = 0;
    while (begin < series.size() && series[begin].frame <= last.frame - chart_window) {
        ++begin;
    }
    const auto shown = series.subspan(begin);
    std::int16_t highest = 4;
    for (const Sample& sample : shown) {
        highest = std::max(highest, sample.living);
    }
    // Two steps, so that the middle number falls on the middle row.
    const std::int64_t step = tick_step(highest, 2);
    const ChartScale scale{pen.top + last_row * panel_row_height + 5,
                           pen.top + first_row * panel_row_height + 5, 2 * step};
    platform::draw_line(screen, axis_x, scale.y_top - 2, axis_x, scale.y_zero, grey);
    // The frames' axis dotted, so that a line at 0 in its grey is told from it.
    for (int x = axis_x; x <= right; x += 2) {
        platform::set_pixel(screen, x, scale.y_zero, grey);
    }
    for (const std::int64_t value : {scale.top, step, std::int64_t{0}}) {
        const int y = scale.y_of(static_cast<double>(value));
        const std::string label = number(value);
        pen.text(label_columns - static_cast<int>(label.size()), (y - pen.top) / panel_row_height,
                 label, grey);
        platform::draw_line(screen, axis_x - 2, y, axis_x, y, grey);
    }
    const std::int64_t first_frame = shown.empty() ? 1 : shown.front().frame - contest_start;
    const std::int64_t last_frame = shown.empty() ? 1 : last.frame - contest_start;
    const std::int64_t span = std::max<std::int64_t>(last_frame - first_frame, 1);
    const int width = right - axis_x - 1;
    auto column_of = [&](std::int64_t frame) {
        return static_cast<int>((frame - first_frame) * width / span);
    };
    // The first and last frame shown, in this contest's numbers, under the axis's ends.
    const int label_row = last_row + 1;
    pen.text(label_columns, label_row, "FRAME " + number(first_frame), grey);
    const std::string end_label = number(last_frame);
    pen.text(panel_text_columns - static_cast<int>(end_label.size()), label_row, end_label, grey);
    for (const int tick : {column_of(first_frame), column_of(first_frame + span)}) {
        platform::draw_line(screen, axis_x + 1 + tick, scale.y_zero, axis_x + 1 + tick,
                            scale.y_zero + 2, grey);
    }
    if (shown.empty()) {
        return;
    }
    std::vector<int> sample_columns;
    sample_columns.reserve(shown.size());
    for (const Sample& sample : shown) {
        sample_columns.push_back(column_of(sample.frame - contest_start));
    }
    const int columns = column_of(last_frame) + 1;
    std::array<std::vector<int>, chart_lines> heights;
    std::array<std::uint8_t, chart_lines> colours{};
    for (int line = 0; line < chart_lines; ++line) {
        heights[static_cast<std::size_t>(line)] =
            line_heights(shown, sample_columns, line, columns, scale);
        colours[static_cast<std::size_t>(line)] = line == trait_count ? white : trait_colour(line);
    }
    draw_chart_lines(screen, axis_x + 1, heights, colours);
}

// The tree fills the views part below its title row; leaves get equal columns, levels equal rows.
constexpr int tree_left = 6;
constexpr int tree_right = panel_column_width - 6;
constexpr int tree_top = 20;
constexpr int tree_bottom = views_height - 8;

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
    Pen{screen, 0, top}.text(
        0, 0,
        "TREE OF THE LIVING" + (mrca != lineage::no_id ? ", MRCA #" + number(mrca) : std::string()),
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
        bool free = label.x + label.width <= panel_column_width;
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

// A row of the inspector as one line of the panel.
std::string inspector_line(const InspectorRow& row) {
    return upper(row.label + ": " + row.value);
}

// The score of a layout, best highest: a usable picture first, then the parts shown, the
// picture's whole factor, the text's, the picture's size, the fewest columns, beside.
using LayoutScore = std::tuple<bool, int, int, int, int, int, bool>;

} // namespace

int variant_rows(const rules* variant) {
    return static_cast<int>(variant_lines(variant).size());
}

int panel_part_height(PanelPart part, int variant_rows) {
    switch (part) {
    case PanelPart::status: return (status_rows + variant_rows) * panel_row_height;
    case PanelPart::buttons: return buttons_height;
    case PanelPart::timeline: return timeline_part_height;
    case PanelPart::notes: return notes_rows * panel_row_height;
    case PanelPart::views: return views_height;
    }
    return 0;
}

std::optional<PanelFlow> flow_panel(int parts, int columns, int column_height, int variant_rows) {
    PanelFlow flow;
    int column = 0;
    int y = 0;
    for (int i = 0; i < parts; ++i) {
        const int height =
            panel_part_height(panel_parts[static_cast<std::size_t>(i)], variant_rows);
        if (y > 0 && y + height > column_height) {
            ++column;
            y = 0;
        }
        if (column >= columns || column >= panel_most_columns || height > column_height ||
            height > panel_most_height) {
            return std::nullopt;
        }
        flow.places.push_back({panel_parts[static_cast<std::size_t>(i)],
                               {column * panel_column_width, y, panel_column_width, height}});
        y += height;
        flow.height = std::max(flow.height, y);
        flow.columns = column + 1;
    }
    return flow;
}

PanelFlow whole_panel_flow(int variant_rows) {
    return *flow_panel(panel_part_count, 1, 1 << 20, variant_rows);
}

WindowLayout window_layout(int width, int height, int variant_rows) {
    WindowLayout best;
    best.picture_area = {0, 0, width, height};
    const int alone = platform::picture_destination(width, height).height;
    const int usable = std::min(360, alone * 3 / 4);
    const auto score_of = [&](const WindowLayout& layout) {
        const int picture =
            platform::picture_destination(layout.picture_area.width, layout.picture_area.height)
                .height;
        const int whole =
            picture >= platform::screen_height ? picture / platform::screen_height : 0;
        return LayoutScore{picture >= usable,
                           static_cast<int>(layout.flow.places.size()),
                           whole,
                           layout.scale,
                           picture,
                           -layout.flow.columns,
                           layout.beside};
    };
    LayoutScore best_score = score_of(best);
    for (int scale = 1; scale <= 8; ++scale) {
        for (const bool beside : {true, false}) {
            for (int columns = 1; columns <= panel_most_columns; ++columns) {
                const int panel_width = columns * panel_column_width * scale;
                if (panel_width > width || (beside && panel_width >= width)) {
                    continue;
                }
                const int most = std::min(panel_most_height, height / scale);
                for (int parts = 1; parts <= panel_part_count; ++parts) {
                    // Beside, the columns may be as tall as the window; below, as short as the
                    // parts allow, leaving the picture the most.
                    std::optional<PanelFlow> flow;
                    for (int column_height = beside ? most : panel_row_height;
                         column_height <= most && !flow; column_height += panel_row_height) {
                        flow = flow_panel(parts, columns, column_height, variant_rows);
                    }
                    if (!flow || flow->columns != columns) {
                        continue;
                    }
                    WindowLayout layout;
                    layout.scale = scale;
                    layout.beside = beside;
                    layout.flow = *flow;
                    const int panel_height = flow->height * scale;
                    if (beside) {
                        layout.picture_area = {0, 0, width - panel_width, height};
                        layout.panel = {width - panel_width, (height - panel_height) / 2,
                                        panel_width, panel_height};
                    } else {
                        layout.picture_area = {0, 0, width, height - panel_height};
                        layout.panel = {(width - panel_width) / 2, height - panel_height,
                                        panel_width, panel_height};
                    }
                    if (layout.picture_area.empty()) {
                        continue;
                    }
                    const LayoutScore score = score_of(layout);
                    if (score > best_score) {
                        best = layout;
                        best_score = score;
                    }
                }
            }
        }
    }
    return best;
}

std::optional<platform::Rect> opening_size(int work_width, int work_height, int variant_rows) {
    const PanelFlow one = whole_panel_flow(variant_rows);
    for (int factor = 8; factor >= 1; --factor) {
        const int picture_width = platform::screen_width * factor;
        const int picture_height = platform::screen_height * factor;
        const int panel_width = panel_column_width * factor;
        const platform::Rect sizes[] = {
            {0, 0, picture_width + panel_width, std::max(picture_height, one.height * factor)},
            {0, 0, std::max(picture_width, panel_width), picture_height + one.height * factor},
        };
        for (const platform::Rect& size : sizes) {
            if (size.width <= work_width && size.height <= work_height &&
                window_layout(size.width, size.height, variant_rows).scale == factor) {
                return size;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        while (line.size() > width) {
            const std::string_view head = line.substr(0, width + 1);
            std::size_t cut = head.rfind(' ');
            std::size_t next = cut + 1;
            if (cut == std::string_view::npos || cut == 0) {
                // One word longer than the line: after a slash where it has one.
                cut = line.substr(0, width).rfind('/');
                cut = cut == std::string_view::npos || cut == 0 ? width : cut + 1;
                next = cut;
            }
            std::string_view kept = line.substr(0, cut);
            while (!kept.empty() && kept.back() == ' ') {
                kept.remove_suffix(1);
            }
            lines.emplace_back(kept);
            line.remove_prefix(next);
            while (!line.empty() && line.front() == ' ') {
                line.remove_prefix(1);
            }
        }
        lines.emplace_back(line);
    }
    return lines;
}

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
        // them (the line is kept whole only to max_line_kept): it fits the notes' rows.
        constexpr std::size_t shown = 8;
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
    const std::vector<InspectorRow> rows = inspector_rows(model, *life, o);
    // The page's rows, some of them joined, so that the inspector fits its rows; the traits
    // by the names the legend gives them.
    const auto value = [&](std::string_view label) {
        for (const InspectorRow& row : rows) {
            if (row.label == label) {
                return upper(row.value);
            }
        }
        return std::string();
    };
    std::string traits;
    for (int h = 0; h < trait_count; ++h) {
        if (o.trait[h] == 1) {
            traits += (traits.empty() ? "" : ", ") + trait_name(h);
        }
    }
    lines.push_back("ORGANISM " + value("Organism") + " IN SLOT " + value("Slot"));
    lines.push_back("SIZE " + value("Size") + ", COLOUR " + value("Colour"));
    lines.push_back("TRAITS: " + (traits.empty() ? std::string("NONE") : traits));
    for (const InspectorRow& row : rows) {
        const std::string_view label = row.label;
        if (label != "Organism" && label != "Slot" && label != "Size" && label != "Colour" &&
            label != "Traits") {
            lines.push_back(inspector_line(row));
        }
    }
    return lines;
}

void draw_panel(platform::Context& canvas, const PanelState& state, const PanelFlow& flow) {
    platform::Screen& screen = canvas.screen;
    platform::fill_screen(screen, black);
    canvas.graphics_ready = true;
    for (const PanelFlow::Place& place : flow.places) {
        const Pen pen{screen, place.area.x, place.area.y};
        switch (place.part) {
        case PanelPart::status: draw_status(pen, state); break;
        case PanelPart::buttons: draw_buttons(pen, state); break;
        case PanelPart::timeline: draw_timeline(pen, state.moments, state.model->frame()); break;
        case PanelPart::notes: draw_notes(pen, state); break;
        case PanelPart::views:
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
                for (int y = 0; y < views_height; ++y) {
                    const auto from = picture.screen.pixels.begin() + y * platform::screen_width;
                    std::copy(from, from + panel_column_width,
                              screen.pixels.begin() + (place.area.y + y) * platform::screen_width +
                                  place.area.x);
                }
            } else {
                draw_charts(pen, *state.model);
                draw_legend(canvas, pen, state.variant != nullptr ? *state.variant : faithful_rules,
                            chart_rows);
            }
            break;
        }
    }
}

std::optional<PartPoint> panel_part_at(const PanelFlow& flow, int x, int y) {
    for (const PanelFlow::Place& place : flow.places) {
        const platform::Rect& a = place.area;
        if (x >= a.x && x < a.right() && y >= a.y && y < a.bottom()) {
            return PartPoint{place.part, x - a.x, y - a.y};
        }
    }
    return std::nullopt;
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

std::optional<std::int64_t> timeline_frame_at(int x, int y, std::int64_t furthest) {
    const int column = x - timeline_left;
    if (furthest <= 0 || column < 0 || column >= timeline_width || y < timeline_top ||
        y >= timeline_top + timeline_height) {
        return std::nullopt;
    }
    // The frame at the middle of the column.
    return std::max<std::int64_t>(1, (2 * column + 1) * furthest / (2 * timeline_width));
}

std::optional<CommandId> panel_button_at(int x, int y, bool survivor) {
    for (const ButtonPlace& place : button_places) {
        if (!button_shown(place.button, survivor)) {
            continue;
        }
        if (x >= place.column * 8 && x < (place.column + place.width) * 8 &&
            y >= place.row * button_row_height && y < (place.row + 1) * button_row_height) {
            return place.button;
        }
    }
    return std::nullopt;
}

} // namespace explorer
