#include "web/explorer_backend.h"

#include "lineage/lineage.h"
#include "organism/organism.h"
#include "platform/canvas_palette.h"
#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using explorer_page::Command;
using explorer_page::CommandEvent;
using explorer_page::ExplorerBackend;

// The page side lives in explorer_page.js (Module.explorerUi); these only hand over.
// clang-format off
EM_JS(int, js_start_seed, (), { return Module.explorerUi.startSeed(); });
EM_JS(void, js_run_started, (int seed), { Module.explorerUi.runStarted(seed); });
EM_JS(void, js_show_status, (const double* values, int count, int settled), {
    Module.explorerUi.status(HEAPF64.subarray(values >> 3, (values >> 3) + count), settled);
});
EM_JS(void, js_show_series, (const std::int32_t* rows, int count, int stride, int settled), {
    Module.explorerUi.series(HEAP32.subarray(rows >> 2, (rows >> 2) + count * stride), stride,
                             settled);
});
EM_JS(void, js_show_inspector, (const double* values, int count), {
    Module.explorerUi.inspector(HEAPF64.subarray(values >> 3, (values >> 3) + count));
});
EM_JS(void, js_show_lineage, (const double* values, int count), {
    Module.explorerUi.lineage(HEAPF64.subarray(values >> 3, (values >> 3) + count));
});
EM_JS(void, js_show_legend, (int trait, const void* rgba, int width, int height), {
    Module.explorerUi.legend(trait, new Uint8ClampedArray(HEAPU8.buffer, rgba,
                                                          width * height * 4), width, height);
});
EM_JS(void, js_save_png, (int seed, double frame, int survivor), {
    Module.explorerUi.savePng(seed, frame, survivor);
});
// clang-format on

// One row of the charts per frame: what the table holds after that frame's organism loop.
struct SeriesRow {
    std::int32_t frame; // the run's frame
    std::int32_t living;
    std::int32_t carriers[4];
    std::int32_t births; // so far in the contest
    std::int32_t deaths;
};
constexpr int series_stride = sizeof(SeriesRow) / sizeof(std::int32_t);
static_assert(sizeof(SeriesRow) == series_stride * sizeof(std::int32_t));

// The inspector's fields, in the order the page reads them.
enum Field : int {
    field_id,
    field_slot,
    field_size,
    field_color,
    field_trait0,
    field_fertile = field_trait0 + 4,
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

constexpr std::size_t series_limit = 8192;

constexpr std::int16_t legend_size = 10;
constexpr std::int16_t legend_color = 11;
constexpr int legend_cell = 2 * (legend_size + 4) + 1;

class ExplorerPage {
  public:
    ExplorerPage()
        : backend_({[this](const CommandEvent& event) { on_command(event); },
                    [this](bool settled) { update_panel(settled); },
                    [this](double left) { on_survivor(left); }}) {
        own_hooks_.user = this;
        own_hooks_.contest_seeded = [](void* user, const organism* aaa) {
            static_cast<ExplorerPage*>(user)->contest_seeded(aaa);
        };
        own_hooks_.frame_done = [](void* user, const organism* aaa) {
            static_cast<ExplorerPage*>(user)->frame_done(aaa);
        };
        series_.reserve(series_limit);
    }

    // The four marks, each on a sample circle drawn by the organisms' own figure code, on a
    // screen of their own: the run's screen and generator are never touched.
    void show_legend() {
        platform::HeadlessBackend quiet(0);
        auto context = std::make_unique<platform::Context>();
        context->backend = &quiet;
        platform::ContextBinding binding(*context);
        platform::initgraph(nullptr, nullptr, "");
        std::vector<std::uint32_t> rgba(legend_cell * legend_cell);
        for (std::int16_t trait = 0; trait < 4; ++trait) {
            const auto centre = static_cast<std::int16_t>(legend_cell / 2 + trait * legend_cell);
            organism sample{};
            sample.color = legend_color;
            sample.size = legend_size;
            sample.exist = 1;
            sample.x = centre;
            sample.y = legend_cell / 2;
            sample.trait[trait] = 1;
            sample.place(centre, legend_cell / 2);
            for (int y = 0; y < legend_cell; ++y) {
                for (int x = 0; x < legend_cell; ++x) {
                    rgba[y * legend_cell + x] =
                        platform::canvas_palette[context->screen.at(x + trait * legend_cell, y) &
                                                 15];
                }
            }
            js_show_legend(trait, rgba.data(), legend_cell, legend_cell);
        }
    }

    // One run, until a new one is asked for; returns its seed.
    std::int64_t run(std::int64_t seed) {
        auto context = std::make_unique<platform::Context>();
        context->backend = &backend_;
        platform::ContextBinding binding(*context);
        tracker_ = lineage::Tracker(true);
        const simulation_observer hooks = tracker_.observer(&own_hooks_);
        seed_ = seed;
        table_ = nullptr;
        inspected_ = lineage::no_id;
        series_.clear();
        backend_.start_run(seed);
        js_run_started(static_cast<int>(seed));
        run_simulation(&hooks);
        return backend_.next_seed();
    }

  private:
    void contest_seeded(const organism* aaa) {
        table_ = aaa;
        series_.clear();
        keep_every_ = 1;
        rows_skipped_ = 0;
        inspected_ = lineage::no_id;
        survivor_shown_ = false;
        show_lineage({});
    }

    // Before the tracker counts the frame: its frames_done is the frame before this one.
    void frame_done(const organism* aaa) {
        SeriesRow row{};
        row.frame = static_cast<std::int32_t>(tracker_.frames_done() + 1);
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            if (aaa[slot].exist != 1) {
                continue;
            }
            ++row.living;
            for (int trait = 0; trait < 4; ++trait) {
                row.carriers[trait] += aaa[slot].trait[trait] == 1 ? 1 : 0;
            }
        }
        row.births = static_cast<std::int32_t>(tracker_.births());
        row.deaths = static_cast<std::int32_t>(tracker_.deaths());
        keep_row(row);
        backend_.frame_done();
    }

    // A long contest keeps every other row once the series is full, so memory stays bounded
    // however long it runs; the charts draw one point per column anyway.
    void keep_row(const SeriesRow& row) {
        if (++rows_skipped_ < keep_every_) {
            return;
        }
        rows_skipped_ = 0;
        if (series_.size() == series_limit) {
            for (std::size_t i = 0; 2 * i < series_.size(); ++i) {
                series_[i] = series_[2 * i];
            }
            series_.resize(series_.size() / 2);
            keep_every_ *= 2;
        }
        series_.push_back(row);
    }

    void on_command(const CommandEvent& event) {
        if (event.command == Command::save_png) {
            js_save_png(static_cast<int>(seed_), static_cast<double>(tracker_.frames_done()),
                        survivor_left_ > 0 ? 1 : 0);
        } else if (event.command == Command::inspect) {
            inspected_ = hit(event.a, event.b, event.c);
            update_panel(backend_.mode() == explorer_page::Mode::paused);
        }
    }

    // The living organism whose figure is nearest the point, within `tolerance` pixels of its
    // circle; none when the point is clear of every figure.
    std::int64_t hit(int x, int y, int tolerance) const {
        if (table_ == nullptr) {
            return lineage::no_id;
        }
        std::int64_t best = lineage::no_id;
        long best_distance = 0;
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            const organism& o = table_[slot];
            const lineage::Life* life = tracker_.living_in(slot);
            if (o.exist != 1 || life == nullptr) {
                continue;
            }
            const long dx = x - o.x;
            const long dy = y - o.y;
            const long reach = o.size + tolerance;
            const long distance = dx * dx + dy * dy;
            if (distance <= reach * reach && (best == lineage::no_id || distance < best_distance)) {
                best = life->id;
                best_distance = distance;
            }
        }
        return best;
    }

    void on_survivor(double left) {
        survivor_left_ = left;
        if (left > 0 && !survivor_shown_) {
            survivor_shown_ = true;
            show_survivor_line();
        }
        update_panel(backend_.mode() == explorer_page::Mode::paused);
    }

    // The survivor's line back to its founder: id, generation, slot and frame of birth of each.
    void show_survivor_line() {
        std::vector<double> line;
        for (std::int16_t slot = 0; slot < slot_count; ++slot) {
            const lineage::Life* life = tracker_.living_in(slot);
            for (; life != nullptr; life = tracker_.find(life->parent_a)) {
                line.insert(line.end(),
                            {static_cast<double>(life->id), static_cast<double>(life->generation),
                             static_cast<double>(life->slot),
                             static_cast<double>(life->born_frame)});
            }
        }
        show_lineage(line);
    }

    static void show_lineage(const std::vector<double>& line) {
        js_show_lineage(line.data(), static_cast<int>(line.size()));
    }

    void update_panel(bool settled) {
        std::array<double, status_count> status{};
        status[status_seed] = static_cast<double>(seed_);
        status[status_contest] = static_cast<double>(tracker_.contest());
        status[status_frame] = static_cast<double>(tracker_.frames_done());
        status[status_contest_frame] =
            static_cast<double>(tracker_.frames_done() - tracker_.contest_first_frame() + 1);
        status[status_mode] = static_cast<double>(backend_.mode());
        status[status_speed] = backend_.speed_index();
        status[status_living] = table_ != nullptr ? census(table_) : 0;
        status[status_births] = static_cast<double>(tracker_.births());
        status[status_deaths] = static_cast<double>(tracker_.deaths());
        status[status_survivor_left] = survivor_left_;
        js_show_status(status.data(), status_count, settled ? 1 : 0);
        js_show_series(&series_.data()->frame, static_cast<int>(series_.size()), series_stride,
                       settled ? 1 : 0);
        show_inspector();
    }

    void show_inspector() {
        std::array<double, field_count> fields{};
        const lineage::Life* life = tracker_.find(inspected_);
        if (life == nullptr || table_ == nullptr) {
            fields[field_id] = -1;
            js_show_inspector(fields.data(), field_count);
            return;
        }
        if (life->living()) {
            // The slot holds the organism only while it lives; afterwards a child may take it.
            last_seen_ = table_[life->slot];
        }
        const organism& o = last_seen_;
        fields[field_id] = static_cast<double>(life->id);
        fields[field_slot] = life->slot;
        fields[field_size] = o.size;
        fields[field_color] = o.color;
        for (int trait = 0; trait < 4; ++trait) {
            fields[field_trait0 + trait] = o.trait[trait];
        }
        fields[field_fertile] = o.fertile;
        fields[field_turns] = o.turns;
        const std::int64_t last_frame = life->living() ? tracker_.frames_done() : life->died_frame;
        fields[field_age] = static_cast<double>(last_frame - life->born_frame);
        fields[field_generation] = life->generation;
        fields[field_parent_a] = static_cast<double>(life->parent_a);
        fields[field_parent_b] = static_cast<double>(life->parent_b);
        fields[field_children] = life->children;
        fields[field_founder] = life->founder;
        fields[field_killer] = static_cast<double>(life->killer);
        const lineage::Life* killer = tracker_.find(life->killer);
        fields[field_killer_slot] = killer != nullptr ? killer->slot : -1;
        fields[field_died_frame] = static_cast<double>(life->died_frame);
        fields[field_x] = life->living() ? o.x : -1;
        fields[field_y] = o.y;
        fields[field_born_frame] = static_cast<double>(life->born_frame);
        js_show_inspector(fields.data(), field_count);
    }

    ExplorerBackend backend_;
    lineage::Tracker tracker_{true};
    simulation_observer own_hooks_;
    std::vector<SeriesRow> series_;
    std::int64_t keep_every_ = 1;
    std::int64_t rows_skipped_ = 0;
    const organism* table_ = nullptr;
    std::int64_t seed_ = 0;
    std::int64_t inspected_ = lineage::no_id;
    organism last_seen_{};
    double survivor_left_ = 0;
    bool survivor_shown_ = false;
};

} // namespace

// The explorer page's program: the faithful simulation, watched through controls, charts and an
// inspector that only read it.
int main() {
    static ExplorerPage page;
    page.show_legend();
    std::int64_t seed = js_start_seed();
    for (;;) {
        seed = page.run(seed);
    }
}
