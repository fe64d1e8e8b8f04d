#include "web/explorer_view.h"

#include "web/explorer_downloads.h"

#include "explorer/commands.h"
#include "explorer/organism_rows.h"
#include "platform/user_text.h"
#include "sim/simulation.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The page side lives in explorer_page.js (Module.explorerUi); these only hand over.
// clang-format off
// Takes the oldest command the page queued: its name into `name`, its numbers into `numbers`;
// its text waits for js_taken_text. 0 when none is queued.
EM_JS(int, js_next_command, (char* name, int name_size, int* numbers), {
    var ui = Module.explorerUi;
    var command = ui.commands.shift();
    if (!command) {
        return 0;
    }
    stringToUTF8(command.name, name, name_size);
    for (var i = 0; i < 3; ++i) {
        HEAP32[(numbers >> 2) + i] = command.numbers[i] | 0;
    }
    ui.takenText = command.text || "";
    return 1;
});

EM_JS(int, js_taken_text_length, (), { return lengthBytesUTF8(Module.explorerUi.takenText); });

EM_JS(void, js_taken_text, (char* buffer, int size), {
    stringToUTF8(Module.explorerUi.takenText, buffer, size);
});

// The seed field's text was run (`quote` empty), or refused for `quote` and `rest`.
EM_JS(void, js_seed_field_done, (const char* quote, const char* rest), {
    Module.explorerUi.seedFieldDone(UTF8ToString(quote), UTF8ToString(rest));
});

// Resolves after `milliseconds`, or at once when a command is queued meanwhile. The timer is
// set from a message, not from the timer that woke the last sleep, so that the browser does
// not stretch short sleeps to 4 ms; below a millisecond the message alone gives the browser
// its turn.
EM_ASYNC_JS(void, js_sleep, (double milliseconds), {
    await new Promise(function(resolve) {
        var ui = Module.explorerUi;
        var timer = 0;
        var finished = false;
        var done = function() {
            if (finished) {
                return;
            }
            finished = true;
            clearTimeout(timer);
            ui.wake = null;
            resolve();
        };
        if (ui.commands.length > 0) {
            done();
            return;
        }
        ui.wake = done;
        var ticket = ++ui.sleeps;
        ui.yieldChannel.port1.onmessage = function(event) {
            if (event.data !== ticket || finished) {
                return;
            }
            if (milliseconds >= 1) {
                timer = setTimeout(done, milliseconds);
            } else {
                done();
            }
        };
        ui.yieldChannel.port2.postMessage(ticket);
    });
});

// The picture's space in device pixels, when it changed since the last call (1), else 0.
EM_JS(int, js_take_layout, (int* size), {
    var box = Module.explorerUi.takeLayout();
    if (!box) {
        return 0;
    }
    HEAP32[size >> 2] = box.width;
    HEAP32[(size >> 2) + 1] = box.height;
    return 1;
});

EM_JS(int, js_layout_pending, (), { return Module.explorerUi.layoutPending() ? 1 : 0; });

EM_JS(int, js_page_hidden, (), { return document.hidden ? 1 : 0; });

// A canvas of width x height pixels, shown `shown_width` device pixels wide at (x, y) of the space.
EM_JS(void, js_place_view, (int x, int y, int width, int height, int shown_width), {
    Module.explorerUi.placeView(x, y, width, height, shown_width);
});

// The changed rectangles (x, y, width, height each) of the view's canvas.
EM_JS(void, js_present, (const void* view, int width, int height, const void* areas,
                         int count), {
    Module.explorerUi.present(new Uint8ClampedArray(HEAPU8.buffer, view, width * height * 4),
                              width, height, HEAP32.subarray(areas >> 2, (areas >> 2) + count * 4));
});

// The same for the 640 x 480 picture a save takes.
EM_JS(void, js_present_saved, (const void* picture, const void* areas, int count), {
    Module.explorerUi.presentSaved(new Uint8ClampedArray(HEAPU8.buffer, picture, 640 * 480 * 4),
                                   HEAP32.subarray(areas >> 2, (areas >> 2) + count * 4));
});

EM_JS(void, js_show_status, (const double* values, int count), {
    Module.explorerUi.status(HEAPF64.subarray(values >> 3, (values >> 3) + count));
});

// New rows of the current contest's series; `fresh` when they begin a new series.
EM_JS(void, js_show_series, (const std::int32_t* rows, int count, int stride, int fresh), {
    Module.explorerUi.series(HEAP32.subarray(rows >> 2, (rows >> 2) + count * stride), stride,
                             fresh);
});

// `rows` is what the inspector says, one "label<TAB>value" a line, the desktop panel's words.
EM_JS(void, js_show_inspector, (const double* values, int count, const char* rows), {
    Module.explorerUi.inspector(HEAPF64.subarray(values >> 3, (values >> 3) + count),
                                UTF8ToString(rows));
});

EM_JS(void, js_show_lineage, (const double* values, int count), {
    Module.explorerUi.lineage(HEAPF64.subarray(values >> 3, (values >> 3) + count));
});

EM_JS(void, js_tree_shown, (int shown), { Module.explorerUi.treeShown(shown !== 0); });

EM_JS(void, js_show_tree, (const double* values, int count, int columns, int levels, double mrca), {
    Module.explorerUi.tree(HEAPF64.subarray(values >> 3, (values >> 3) + count), columns, levels,
                           mrca);
});

// The run so far: births and deaths per column, then the columns of the contests' first frames.
EM_JS(void, js_show_timeline, (const std::int32_t* values, int columns, int starts,
                               double furthest, double frame), {
    var all = HEAP32.subarray(values >> 2, (values >> 2) + 2 * columns + starts);
    Module.explorerUi.timeline(all.subarray(0, 2 * columns), all.subarray(2 * columns),
                               furthest, frame);
});

EM_JS(void, js_save_png, (const char* name), { Module.explorerUi.savePng(UTF8ToString(name)); });
// clang-format on

// A click or tap on the picture, besides the table's commands: picture x, y and the hit
// tolerance in picture pixels.
constexpr std::string_view inspect_command = "inspect";
// A click or tap on a node of the tree: its id.
constexpr std::string_view inspect_id_command = "inspect_id";

// The timeline's: a number, the frame to go to.
constexpr std::string_view seek_command = "seek";

// The timeline's columns, as many as the desktop's panel has pixels; the page stretches them.
constexpr int timeline_columns_sent = 320;

// From the keyboard: the next living organism in a direction (dx, dy) from the inspected one,
// or from the picture's centre.
constexpr std::string_view inspect_toward_command = "inspect_toward";

// The status line's values, in the order the page reads them.
enum Status : int {
    status_seed,
    status_contest,
    status_frame,
    status_contest_frame,
    status_mode,
    status_speed,
    status_living,
    status_births,
    status_deaths,
    status_survivor_left,
    status_count
};

// The page's names for the state of the controls.
enum Mode : int { mode_running = 0, mode_paused = 1, mode_to_next_contest = 3 };

// The inspector's fields, in the order the page reads them.
enum Field : int {
    field_id,
    field_slot,
    field_size,
    field_color,
    field_trait0,
    field_fertile = field_trait0 + explorer::trait_count,
    field_turns,
    field_age,
    field_generation,
    field_parent_a,
    field_parent_b,
    field_children,
    field_founder,
    field_killer,
    field_killer_slot,
    field_died_frame,
    field_x,
    field_y,
    field_born_frame,
    field_count
};

constexpr int series_stride = 8;

// Frames run flat out still give the browser its turn this often.
constexpr double yield_interval_ms = 1000.0 / 60;
// "Until some input arrives": an hour, woken early by any command.
constexpr double long_sleep_ms = 3.6e6;
constexpr double panel_interval_ms = 500;
// A display's frame, at the usual 60 per second.
constexpr double display_frame_ms = 1000.0 / 60;

} // namespace

namespace explorer_page {

PageView::PageView(explorer::Model& model, explorer::Pacing& pacing)
    : model_(model), pacing_(pacing) {}

void PageView::start_run(std::int64_t seed) {
    seed_ = seed;
    inspector_empty_ = false;
    rows_sent_ = 0;
    rows_contest_ = -1;
    line_contest_ = -1;
    tree_sent_ = false;
    last_seen_id_ = -1;
}

// The time a hidden page spent waiting is left out: the run, the survivor screen's countdown
// included, goes on from where it was when the page is shown again.
double PageView::now_ms() {
    return emscripten_get_now() - hidden_ms_;
}

void PageView::present(const platform::Screen& screen) {
    unshown_input_ = false;
    screen_ = &screen;
    // The display shows at most one picture a frame: faster runs skip the canvas in between,
    // and the changes add up for the next update. A held picture is always shown.
    const double now = now_ms();
    if (pacing_.paused() || pacing_.in_survivor_screen() ||
        now - picture_shown_ms_ >= display_frame_ms) {
        picture_shown_ms_ = now;
        show_picture(screen);
    }
    if (pacing_.paused()) {
        update_saved_picture(screen);
    }
    show_panel();
}

// Only what changed since the last present is drawn again: a frame moves a few figures, and
// copying the whole picture each time costs the browser far more.
void PageView::show_picture(const platform::Screen& screen) {
    int size[2] = {0, 0};
    if (js_take_layout(size) != 0 || !view_.fitted()) {
        const platform::CanvasPicture::Placement placed = view_.fit(screen, size[0], size[1]);
        js_place_view(placed.x, placed.y, placed.width, placed.height, placed.shown_width);
    } else {
        view_.show_changes(screen);
    }
    if (!view_.areas().empty()) {
        js_present(view_.pixels(), view_.width(), view_.height(), view_.areas().data(),
                   static_cast<int>(view_.areas().size()));
        view_.clear_areas();
    }
}

void PageView::update_saved_picture(const platform::Screen& screen) {
    if (!saved_.fitted()) {
        saved_.fit(screen, platform::screen_width, platform::screen_height);
    } else {
        saved_.show_changes(screen);
    }
    if (!saved_.areas().empty()) {
        js_present_saved(saved_.pixels(), saved_.areas().data(),
                         static_cast<int>(saved_.areas().size()));
        saved_.clear_areas();
    }
}

bool PageView::handle_input(double timeout_ms) {
    bool acted = false;
    while (take_command()) {
        acted = true;
    }
    // A hidden page runs nothing: it waits to be shown (which wakes the sleep).
    if (js_page_hidden() != 0) {
        const double hidden_from = emscripten_get_now();
        while (js_page_hidden() != 0) {
            js_sleep(long_sleep_ms);
            while (take_command()) {
                acted = true;
            }
        }
        hidden_ms_ += emscripten_get_now() - hidden_from;
        last_yield_ms_ = now_ms();
        // Shown again: the picture and the panel are brought up to date at once.
        picture_shown_ms_ = -1e300;
        unshown_input_ = acted;
        return true;
    }
    // A command taken while polling (a pause, flat out) is shown before any long wait, and so
    // is a new layout.
    if (acted || (timeout_ms < 0 && unshown_input_) || js_layout_pending() != 0) {
        unshown_input_ = acted;
        return true;
    }
    if (timeout_ms != 0 || now_ms() - last_yield_ms_ >= yield_interval_ms) {
        // Sleeping, even for no time, gives the browser its turn: events, timers, painting.
        // A short wait sleeps a display frame instead: the pacing counts the overrun into the
        // next frames' waits, which then run at once, so a fast speed keeps its pace with a
        // sixtieth of the sleeps.
        const double sleep_ms = timeout_ms < 0   ? long_sleep_ms
                                : timeout_ms > 0 ? std::max(timeout_ms, display_frame_ms)
                                                 : 0;
        js_sleep(sleep_ms);
        last_yield_ms_ = now_ms();
    }
    while (take_command()) {
        acted = true;
    }
    unshown_input_ = acted;
    return acted || js_layout_pending() != 0;
}

bool PageView::take_command() {
    char name[32] = {};
    std::array<int, 3> numbers{};
    if (js_next_command(name, sizeof name, numbers.data()) == 0) {
        return false;
    }
    if (name == inspect_command) {
        inspect(numbers[0], numbers[1], numbers[2]);
        return true;
    }
    if (name == inspect_id_command) {
        // Where a run can be sought, a node's moment is its birth frame.
        model_.inspect_id(numbers[0]);
        return true;
    }
    if (name == seek_command) {
        seek(numbers[0]);
        return true;
    }
    if (name == inspect_toward_command) {
        inspect_toward(numbers[0], numbers[1]);
        return true;
    }
    const explorer::Command* command = explorer::command_named(name);
    if (command == nullptr || command->desktop_only) {
        return true;
    }
    if (command->on_pacing != nullptr) {
        command->on_pacing(pacing_);
        return true;
    }
    switch (command->id) {
    case explorer::CommandId::new_run:
        // The page draws the seed: nothing but the simulation draws from its generator.
        pacing_.new_run(static_cast<std::uint16_t>(numbers[0] & 0xFFFF));
        break;
    case explorer::CommandId::run_seed: run_seed_field(); break;
    case explorer::CommandId::tree:
        tree_shown_ = !tree_shown_;
        tree_sent_ = false;
        js_tree_shown(tree_shown_ ? 1 : 0);
        break;
    case explorer::CommandId::back: seek(model_.frame() - 1); break;
    case explorer::CommandId::home: seek(model_.lineage().contest_first_frame()); break;
    case explorer::CommandId::birth:
        if (const lineage::Life* inspected = model_.inspected()) {
            seek(inspected->born_frame);
        }
        break;
    case explorer::CommandId::save:
        // The picture as it stands now, named by its frame: flat out it may be newer than the
        // one last shown.
        if (screen_ != nullptr) {
            update_saved_picture(*screen_);
            js_save_png(explorer::picture_stem(static_cast<std::uint16_t>(seed_), model_.frame(),
                                               pacing_.in_survivor_screen(), variant_)
                            .append(".png")
                            .c_str());
        }
        break;
    // Between frames: the files end with the frame the panel shows.
    case explorer::CommandId::download_series:
        offer_series(static_cast<std::uint16_t>(seed_), model_.frame(), model_.contest(), variant_);
        break;
    case explorer::CommandId::download_events:
        offer_events(static_cast<std::uint16_t>(seed_), model_.frame(), variant_);
        break;
    default: break;
    }
    return true;
}

// The seed field's text, by the rule every program reads seeds by.
void PageView::run_seed_field() {
    std::string text(static_cast<std::size_t>(js_taken_text_length()) + 1, '\0');
    js_taken_text(text.data(), static_cast<int>(text.size()));
    text.resize(text.size() - 1);
    if (const std::optional<std::uint16_t> seed = platform::parse_seed(text)) {
        pacing_.new_run(*seed);
        js_seed_field_done("", "");
        return;
    }
    const std::string quote = platform::quoted(text);
    js_seed_field_done(quote.c_str(), platform::seed_refusal(text).substr(quote.size()).c_str());
}

// The living organism nearest ahead in the direction, counting a step sideways as two ahead so
// that the choice follows the arrow; none ahead leaves the inspection as it is.
void PageView::inspect_toward(int dx, int dy) {
    const organism* table = model_.table();
    if (table == nullptr) {
        return;
    }
    const lineage::Life* life = model_.inspected();
    const organism* from = life != nullptr ? model_.record(*life) : nullptr;
    const long x = from != nullptr ? from->x : platform::screen_width / 2;
    const long y = from != nullptr ? from->y : platform::screen_height / 2;
    long best_cost = 0;
    std::int16_t best = -1;
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        const organism& o = table[slot];
        if (o.exist != 1 || &o == from) {
            continue;
        }
        const long ahead = (o.x - x) * dx + (o.y - y) * dy;
        const long aside = std::labs((o.x - x) * dy - (o.y - y) * dx);
        // With nobody inspected yet, the nearest anywhere will do.
        if (from != nullptr && ahead <= 0) {
            continue;
        }
        const long cost = std::labs(ahead) + 2 * aside;
        if (best < 0 || cost < best_cost) {
            best = slot;
            best_cost = cost;
        }
    }
    if (best >= 0) {
        model_.inspect_slot(best);
    }
}

// A tap is rarely inside a small circle: failing a hit, the nearest living figure within
// `tolerance` pixels of the point is taken.
void PageView::inspect(int x, int y, int tolerance) {
    if (model_.inspect_at(x, y) || model_.table() == nullptr) {
        return;
    }
    const organism* table = model_.table();
    long best_gap = 0;
    std::int16_t best = -1;
    for (std::int16_t slot = 0; slot < model_.slots(); ++slot) {
        const organism& o = table[slot];
        if (o.exist != 1) {
            continue;
        }
        const long dx = x - o.x;
        const long dy = y - o.y;
        const long reach = o.size + tolerance;
        const long gap = dx * dx + dy * dy;
        if (gap <= reach * reach && (best < 0 || gap < best_gap)) {
            best = slot;
            best_gap = gap;
        }
    }
    if (best >= 0) {
        model_.inspect_slot(best);
    }
}

// Running, the panel's words and charts follow twice a second, together: often enough to read,
// and each such update costs the browser a layout and a paint. A change of the controls' state,
// the start or end of a survivor screen, or a pause shows at once.
void PageView::show_panel() {
    const bool settled = pacing_.paused();
    const bool survivor = pacing_.in_survivor_screen();
    const int mode = pacing_.paused()               ? mode_paused
                     : pacing_.running_to_contest() ? mode_to_next_contest
                                                    : mode_running;
    const double now = now_ms();
    const bool changed = !panel_shown_ || mode != shown_mode_ || pacing_.speed() != shown_speed_ ||
                         survivor != shown_survivor_ || seed_ != shown_seed_;
    if (settled || changed || now - panel_shown_ms_ >= panel_interval_ms) {
        panel_shown_ = true;
        panel_shown_ms_ = now;
        shown_mode_ = mode;
        shown_speed_ = pacing_.speed();
        shown_survivor_ = survivor;
        shown_seed_ = seed_;
        std::array<double, status_count> status{};
        status[status_seed] = static_cast<double>(seed_);
        status[status_contest] = static_cast<double>(model_.contest());
        status[status_frame] = static_cast<double>(model_.frame());
        status[status_contest_frame] = static_cast<double>(model_.contest_frame());
        status[status_mode] = mode;
        status[status_speed] = pacing_.speed();
        status[status_living] = model_.table() != nullptr ? census(model_.table()) : 0;
        status[status_births] = static_cast<double>(model_.lineage().births());
        status[status_deaths] = static_cast<double>(model_.lineage().deaths());
        status[status_survivor_left] = survivor ? pacing_.survivor_seconds_left() * 1000 : 0;
        // The charts read their size before the words change, so the browser lays out once.
        show_series();
        js_show_status(status.data(), status_count);
        show_timeline();
    }
    show_inspector();
    if (tree_shown_ && (!tree_sent_ || tree_version_ != model_.tree().version()) &&
        (settled || changed || now - tree_shown_ms_ >= panel_interval_ms)) {
        show_tree();
        tree_shown_ms_ = now;
    }
    if (survivor && line_contest_ != model_.survivor_contest()) {
        line_contest_ = model_.survivor_contest();
        show_survivor_line();
    }
}

// Frames before the first are the run's start, which shows nothing yet.
void PageView::seek(std::int64_t frame) {
    if (moments_ != nullptr) {
        pacing_.seek(std::max<std::int64_t>(frame, 1));
    }
}

void PageView::show_timeline() {
    if (moments_ == nullptr) {
        return;
    }
    const std::vector<explorer::TimelineBin> columns =
        explorer::timeline_columns(*moments_, timeline_columns_sent);
    timeline_.clear();
    for (const explorer::TimelineBin& column : columns) {
        timeline_.push_back(column.births);
        timeline_.push_back(column.deaths);
    }
    int last_start = -1;
    for (const std::int64_t start : moments_->contest_starts()) {
        const int column = explorer::timeline_column(*moments_, timeline_columns_sent, start);
        if (column != last_start) {
            timeline_.push_back(column);
            last_start = column;
        }
    }
    js_show_timeline(timeline_.data(), timeline_columns_sent,
                     static_cast<int>(timeline_.size()) - 2 * timeline_columns_sent,
                     static_cast<double>(moments_->furthest()),
                     static_cast<double>(model_.frame()));
}

// Only the rows the page does not have yet.
void PageView::show_series() {
    const auto series = model_.series();
    const bool fresh = rows_contest_ != model_.contest() || series.size() < rows_sent_;
    if (fresh) {
        rows_sent_ = 0;
        rows_contest_ = model_.contest();
    }
    rows_.clear();
    for (std::size_t i = rows_sent_; i < series.size(); ++i) {
        const explorer::Sample& sample = series[i];
        rows_.insert(rows_.end(), {static_cast<std::int32_t>(sample.frame), sample.living,
                                   sample.carriers[0], sample.carriers[1], sample.carriers[2],
                                   sample.carriers[3], static_cast<std::int32_t>(sample.births),
                                   static_cast<std::int32_t>(sample.deaths)});
    }
    rows_sent_ = series.size();
    js_show_series(rows_.data(), static_cast<int>(rows_.size() / series_stride), series_stride,
                   fresh ? 1 : 0);
}

void PageView::show_inspector() {
    std::array<double, field_count> fields{};
    const lineage::Life* life = model_.inspected();
    // Nobody inspected is said once; an inspected organism follows every frame, as its ring does.
    if (life == nullptr) {
        if (!inspector_empty_) {
            inspector_empty_ = true;
            fields[field_id] = -1;
            js_show_inspector(fields.data(), field_count, "");
        }
        return;
    }
    inspector_empty_ = false;
    if (const organism* now = model_.record(*life); now != nullptr) {
        last_seen_ = *now;
        last_seen_id_ = life->id;
    } else if (last_seen_id_ != life->id) {
        // Never seen living here (a node of the tree, say): as it was born.
        last_seen_ = life->at_birth;
        last_seen_id_ = life->id;
    }
    const organism& o = last_seen_;
    fields[field_id] = static_cast<double>(life->id);
    fields[field_slot] = life->slot;
    fields[field_size] = o.size;
    fields[field_color] = o.color;
    for (int trait = 0; trait < explorer::trait_count; ++trait) {
        fields[field_trait0 + trait] = o.trait[trait];
    }
    fields[field_fertile] = o.fertile;
    fields[field_turns] = o.turns;
    fields[field_age] = static_cast<double>(model_.age(*life));
    fields[field_generation] = life->generation;
    fields[field_parent_a] = static_cast<double>(life->parent_a);
    fields[field_parent_b] = static_cast<double>(life->parent_b);
    fields[field_children] = life->children;
    fields[field_founder] = life->founder;
    fields[field_killer] = static_cast<double>(life->killer);
    const lineage::Life* killer = model_.find(life->killer);
    fields[field_killer_slot] = killer != nullptr ? killer->slot : -1;
    fields[field_died_frame] = static_cast<double>(life->died_frame);
    fields[field_x] = life->living() ? o.x : -1;
    fields[field_y] = o.y;
    fields[field_born_frame] = static_cast<double>(life->born_frame);
    std::string rows;
    for (const explorer::InspectorRow& row : explorer::inspector_rows(model_, *life, o)) {
        rows += row.label + "\t" + row.value + "\n";
    }
    js_show_inspector(fields.data(), field_count, rows.c_str());
}

// The tree as laid out, when a birth or death has changed it: per node its id, column, level,
// whether it lives, its founder's colour, the index of the node above (-1 for a founder), the
// generations on its edge, and whether it is the most recent common ancestor of the living.
void PageView::show_tree() {
    const explorer::FamilyTree& tree = model_.tree();
    const explorer::TreeLayout& layout = tree_layout_.of(tree);
    const auto nodes = tree.nodes();
    const std::int64_t mrca = tree.common_ancestor_of_all();
    tree_values_.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const explorer::TreeNode& node = nodes[i];
        double above = -1;
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (nodes[j].life.id == node.above) {
                above = static_cast<double>(j);
            }
        }
        const lineage::Life* founder = model_.founder(node.life.founder);
        const int colour = explorer::readable_on_black(
            static_cast<std::uint8_t>(founder != nullptr ? founder->at_birth.color : 15));
        tree_values_.insert(tree_values_.end(),
                            {static_cast<double>(node.life.id), layout.places[i].column,
                             static_cast<double>(layout.places[i].level),
                             node.life.living() ? 1.0 : 0.0, static_cast<double>(colour), above,
                             static_cast<double>(tree.edge_length(node)),
                             node.life.id == mrca ? 1.0 : 0.0});
    }
    js_show_tree(tree_values_.data(), static_cast<int>(tree_values_.size()), layout.columns,
                 layout.levels, static_cast<double>(mrca));
    tree_version_ = tree.version();
    tree_sent_ = true;
}

// The survivor's line back to its founder: id, generation, slot, frame of birth and ancestors
// of each (the page says how many are skipped where a long line was not kept whole).
void PageView::show_survivor_line() {
    std::vector<double> line;
    for (const lineage::Life& life : model_.survivor_line()) {
        line.insert(line.end(),
                    {static_cast<double>(life.id), static_cast<double>(life.generation),
                     static_cast<double>(life.slot), static_cast<double>(life.born_frame),
                     static_cast<double>(life.ancestors)});
    }
    js_show_lineage(line.data(), static_cast<int>(line.size()));
}

} // namespace explorer_page
