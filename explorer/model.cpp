#include "explorer/model.h"

#include <algorithm>
#include <utility>

namespace explorer {

Model::Model() {
    hook_up();
}

void Model::reset(std::int16_t slots) {
    tracker_ = lineage::Tracker(false, slots);
    forget_dead();
    seen_births_ = 0;
    seen_deaths_ = 0;
    founders_.clear();
    tree_.clear();
    table_ = nullptr;
    frames_done_ = 0;
    frame_ended_ = false;
    census_current_ = false;
    series_.clear();
    series_stride_ = 1;
    last_sample_kept_ = true;
    inspected_ = lineage::no_id;
    survivor_line_.clear();
    survivor_contest_ = 0;
    hook_up();
}

void Model::hook_up() {
    own_ = simulation_observer{};
    own_.user = this;
    own_.contest_seeded = [](void* user, const organism* aaa) {
        static_cast<Model*>(user)->contest_seeded(aaa);
    };
    own_.frame_done = [](void* user, const organism* aaa) {
        static_cast<Model*>(user)->frame_done(aaa);
    };
    // The dead are kept at the frame's end, each in a slot of an index too big for the cache:
    // that slot is fetched now, while the frame goes on.
    own_.died = [](void* user, std::int16_t slot, std::int16_t) {
        auto& model = *static_cast<Model*>(user);
        if (const lineage::Life* life = model.tracker_.occupant(slot); life != nullptr) {
            model.dead_index_.prefetch(life->id);
        }
    };
    chained_ = tracker_.observer(&own_);
}

void Model::contest_seeded(const organism* aaa) {
    table_ = aaa;
    census_current_ = false;
    series_.clear();
    series_stride_ = 1;
    last_sample_kept_ = true;
    // Ids of the contest before are gone from the lineage.
    inspected_ = lineage::no_id;
    forget_dead();
    seen_births_ = 0;
    seen_deaths_ = 0;
    founders_.clear();
    tree_.clear();
    for (std::int16_t slot = 0; slot < tracker_.slots(); ++slot) {
        if (const lineage::Life* life = tracker_.living_in(slot); life != nullptr) {
            founders_.push_back(*life);
            tree_.add_founder(*life);
        }
    }
}

void Model::frame_done(const organism* aaa) {
    // Pruned before this frame's dead are added, so that they stay for one frame at least.
    if (dead_lives_.size() > 2 * dead_after_prune_ + 64) {
        prune_dead();
    }
    // Most frames have no birth or death: then neither the dead nor the tree change, nor who
    // lives and with which traits (a slot's traits are set only at its birth).
    const bool lives_changed =
        tracker_.births() != seen_births_ || tracker_.deaths() != seen_deaths_;
    if (lives_changed) {
        follow_births_and_deaths();
        seen_births_ = tracker_.births();
        seen_deaths_ = tracker_.deaths();
    }
    table_ = aaa;
    ++frames_done_;
    frame_ended_ = true;
    if (!census_current_) {
        count_living(aaa);
    }
    Sample sample = census_;
    sample.frame = frames_done_;
    sample.births = tracker_.births();
    sample.deaths = tracker_.deaths();
    add_sample(sample);
}

void Model::count_living(const organism* aaa) {
    census_ = Sample{};
    // Counted without branches: which slots live changes from frame to frame.
    for (std::int16_t slot = 0; slot < tracker_.slots(); ++slot) {
        const int living = aaa[slot].exist == 1 ? 1 : 0;
        census_.living = static_cast<std::int16_t>(census_.living + living);
        for (int h = 0; h < trait_count; ++h) {
            census_.carriers[h] = static_cast<std::int16_t>(
                census_.carriers[h] + (living & (aaa[slot].trait[h] == 1 ? 1 : 0)));
        }
    }
    census_current_ = true;
}

void Model::follow_census(const lineage::Life& life, int change) {
    census_.living = static_cast<std::int16_t>(census_.living + change);
    for (int h = 0; h < trait_count; ++h) {
        census_.carriers[h] = static_cast<std::int16_t>(census_.carriers[h] +
                                                        (life.at_birth.trait[h] == 1 ? change : 0));
    }
}

void Model::add_sample(const Sample& sample) {
    if (!last_sample_kept_) {
        series_.pop_back();
    }
    const std::int64_t contest_frame = frames_done_ - tracker_.contest_first_frame();
    // The stride is a power of two: a mask, where a division would cost more than the rest of
    // the sample.
    last_sample_kept_ = (contest_frame & (series_stride_ - 1)) == 0;
    if (last_sample_kept_ && series_.size() >= max_series_samples) {
        // Every other kept sample goes, the first included in what stays.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < series_.size(); i += 2) {
            series_[kept++] = series_[i];
        }
        series_.resize(kept);
        series_stride_ *= 2;
        last_sample_kept_ = (contest_frame & (series_stride_ - 1)) == 0;
    }
    series_.push_back(sample);
}

// The frame's births (parents first: ids grow) and deaths, while the tracker still has them:
// the dead are copied, since the tracker drops them once this frame is done, and the tree
// follows both.
void Model::follow_births_and_deaths() {
    const std::int64_t frame = frames_done_ + 1;
    std::vector<const lineage::Life*>& born = born_scratch_;
    std::vector<const lineage::Life*>& died = died_scratch_;
    born.clear();
    died.clear();
    // The tracker appends each child, in id order, and drops no life before the frame's end:
    // the frame's births are the last of its lives. It names the frame's deaths itself.
    const std::span<const lineage::Life> lives = tracker_.contest_lives();
    const auto births = static_cast<std::size_t>(tracker_.births() - seen_births_);
    for (std::size_t i = lives.size() - std::min(births, lives.size()); i < lives.size(); ++i) {
        if (lives[i].born_frame == frame && lives[i].parent_a != lineage::no_id) {
            born.push_back(&lives[i]);
        }
    }
    for (const std::int32_t at : tracker_.deaths_this_frame()) {
        died.push_back(&lives[static_cast<std::size_t>(at)]);
    }
    for (const lineage::Life* life : died) {
        keep_dead(*life);
        for (lineage::Life& founder : founders_) {
            if (founder.id == life->id) {
                founder = *life;
            }
        }
    }
    if (census_current_) {
        // A child fills an empty slot and a slot's traits are set only at a birth, so the
        // census follows the frame's births and first deaths without a count of the table.
        for (const lineage::Life* life : born) {
            follow_census(*life, 1);
        }
        for (const lineage::Life* life : died) {
            follow_census(*life, -1);
        }
    }
    for (const lineage::Life* life : born) {
        tree_.born(*life);
    }
    for (const lineage::Life* life : died) {
        tree_.died(*life);
    }
    if (!died.empty()) {
        tree_.prune();
    }
}

// Keeps the dead that are on the line to a founder of a living organism or of the inspected
// one, and the inspected one's killer; lines coalesce, so this stays small.
void Model::prune_dead() {
    std::vector<std::int64_t> wanted;
    for (std::int16_t slot = 0; slot < tracker_.slots(); ++slot) {
        if (const lineage::Life* life = tracker_.living_in(slot); life != nullptr) {
            wanted.push_back(life->parent_a);
        }
    }
    if (const lineage::Life* life = inspected(); life != nullptr) {
        wanted.push_back(life->id);
        wanted.push_back(life->killer);
    }
    std::vector<lineage::Life> kept;
    IdIndex kept_index;
    // Sized once for what stays and what the next pruning lets come, so that neither grows.
    kept.reserve(2 * dead_after_prune_ + 64);
    kept_index.reserve(2 * dead_after_prune_ + 64);
    for (std::int64_t id : wanted) {
        for (std::size_t depth = 0;
             depth < max_line_kept && id != lineage::no_id && !kept_index.find(id); ++depth) {
            const lineage::Life* dead = kept_dead(id);
            const lineage::Life* life = dead != nullptr ? dead : tracker_.find(id);
            if (life == nullptr) {
                break;
            }
            const std::int64_t parent = life->parent_a;
            if (!life->living()) {
                kept_index.insert(id, static_cast<std::uint32_t>(kept.size()));
                kept.push_back(*life);
            }
            id = parent;
        }
    }
    dead_lives_.swap(kept);
    dead_index_ = std::move(kept_index);
    dead_after_prune_ = dead_lives_.size();
    dead_order_.clear();
    for (const lineage::Life& life : dead_lives_) {
        dead_order_.push_back({life.id, life.died_frame});
    }
    ++dead_epoch_;
}

void Model::keep_dead(const lineage::Life& life) {
    // One probe: a life dies once, so it is nearly always new here.
    if (const std::optional<std::uint32_t> place =
            dead_index_.insert(life.id, static_cast<std::uint32_t>(dead_lives_.size()))) {
        dead_lives_[*place] = life;
        return;
    }
    dead_lives_.push_back(life);
    dead_order_.push_back({life.id, life.died_frame});
}

void Model::forget_dead() {
    dead_lives_.clear();
    dead_index_.clear();
    dead_order_.clear();
    dead_after_prune_ = 0;
    ++dead_epoch_;
}

const lineage::Life* Model::kept_dead(std::int64_t id) const {
    const std::optional<std::uint32_t> place = dead_index_.find(id);
    return place ? &dead_lives_[*place] : nullptr;
}

void IdIndex::clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    count_ = 0;
}

void IdIndex::reserve(std::size_t count) {
    std::size_t slots = 16;
    while (slots < 2 * count) {
        slots *= 2;
    }
    if (slots > slots_.size()) {
        rebuild(slots);
    }
}

std::size_t IdIndex::first_probe(std::int64_t id) const {
    // Ids come nearly in turn: a multiplicative hash spreads them over the table.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >>
                                    32) &
           (slots_.size() - 1);
}

void IdIndex::prefetch(std::int64_t id) const {
    if (!slots_.empty()) {
        __builtin_prefetch(&slots_[first_probe(id)], 1);
    }
}

std::optional<std::uint32_t> IdIndex::find(std::int64_t id) const {
    // No id is the mark of an empty slot, never a key.
    if (count_ == 0 || id == lineage::no_id) {
        return std::nullopt;
    }
    for (std::size_t at = first_probe(id);; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].id == id) {
            return std::uint32_t{slots_[at].place};
        }
        if (slots_[at].id == lineage::no_id) {
            return std::nullopt;
        }
    }
}

std::optional<std::uint32_t> IdIndex::insert(std::int64_t id, std::uint32_t place) {
    // At most half full, so that probes stay short and always end at an empty slot.
    if (2 * (count_ + 1) > slots_.size()) {
        rebuild(std::max<std::size_t>(16, 2 * slots_.size()));
    }
    std::size_t at = first_probe(id);
    while (slots_[at].id != lineage::no_id) {
        if (slots_[at].id == id) {
            return std::uint32_t{slots_[at].place};
        }
        at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = Slot{id, place};
    ++count_;
    return std::nullopt;
}

void IdIndex::rebuild(std::size_t slots) {
    std::vector<Slot> old(slots);
    slots_.swap(old);
    count_ = 0;
    for (const Slot& slot : old) {
        if (slot.id != lineage::no_id) {
            insert(slot.id, slot.place);
        }
    }
}

const lineage::Life* Model::find(std::int64_t id) const {
    if (const lineage::Life* life = tracker_.find(id); life != nullptr) {
        return life;
    }
    if (const lineage::Life* dead = kept_dead(id); dead != nullptr) {
        return dead;
    }
    for (const lineage::Life& founder : founders_) {
        if (founder.id == id) {
            return &founder;
        }
    }
    const TreeNode* node = tree_.node(id);
    return node != nullptr ? &node->life : nullptr;
}

void Model::inspect_id(std::int64_t id) {
    inspected_ = find(id) != nullptr ? id : lineage::no_id;
}

const lineage::Life* Model::founder(std::int16_t founder_slot) const {
    for (const lineage::Life& founder : founders_) {
        if (founder.founder == founder_slot) {
            return &founder;
        }
    }
    return nullptr;
}

std::int64_t Model::contest_frame() const {
    return series_.empty() ? 0 : frames_done_ - tracker_.contest_first_frame() + 1;
}

bool Model::take_frame_ended() {
    const bool ended = frame_ended_;
    frame_ended_ = false;
    return ended;
}

std::optional<std::int16_t> Model::slot_at(int x, int y) const {
    if (table_ == nullptr) {
        return std::nullopt;
    }
    std::optional<std::int16_t> best;
    std::int64_t best_distance = 0;
    for (std::int16_t slot = 0; slot < tracker_.slots(); ++slot) {
        const organism& o = table_[slot];
        if (o.exist != 1 || o.size < 0) {
            continue;
        }
        const std::int64_t dx = x - o.x;
        const std::int64_t dy = y - o.y;
        const std::int64_t distance = dx * dx + dy * dy;
        if (distance > std::int64_t{o.size} * o.size) {
            continue;
        }
        if (!best || distance < best_distance) {
            best = slot;
            best_distance = distance;
        }
    }
    return best;
}

bool Model::inspect_at(int x, int y) {
    const std::optional<std::int16_t> slot = slot_at(x, y);
    if (!slot) {
        clear_inspected();
        return false;
    }
    inspect_slot(*slot);
    return inspected_ != lineage::no_id;
}

void Model::inspect_slot(std::int16_t slot) {
    const lineage::Life* life = tracker_.living_in(slot);
    inspected_ = life != nullptr ? life->id : lineage::no_id;
}

const organism* Model::record(const lineage::Life& life) const {
    if (table_ == nullptr || !life.living() || tracker_.living_in(life.slot) != &life) {
        return nullptr;
    }
    return &table_[life.slot];
}

std::int64_t Model::age(const lineage::Life& life) const {
    const std::int64_t until = life.living() ? frames_done_ : life.died_frame;
    return until > life.born_frame ? until - life.born_frame : 0;
}

std::vector<lineage::Life> Model::line_to_founder(std::int64_t id) const {
    std::vector<lineage::Life> line;
    for (const lineage::Life* life = find(id); life != nullptr; life = find(life->parent_a)) {
        line.push_back(*life);
    }
    if (!line.empty() && line.back().parent_a != lineage::no_id) {
        if (const lineage::Life* first = founder(line.back().founder); first != nullptr) {
            line.push_back(*first);
        }
    }
    return line;
}

Model::Saved Model::save() const {
    Saved saved{tracker_,   dead_after_prune_, frames_done_, series_stride_, last_sample_kept_,
                inspected_, survivor_contest_, founders_,    tree_};
    saved.tracker.drop_spare();
    return saved;
}

void Model::restore(const Saved& saved, const organism* table, std::span<const Sample> series,
                    std::span<const lineage::Life> survivor_line,
                    std::span<const lineage::Life> dead) {
    tracker_ = saved.tracker;
    seen_births_ = tracker_.births();
    seen_deaths_ = tracker_.deaths();
    census_current_ = false;
    forget_dead();
    dead_lives_.reserve(dead.size());
    dead_index_.reserve(dead.size());
    for (const lineage::Life& life : dead) {
        keep_dead(life);
    }
    dead_after_prune_ = saved.dead_after_prune;
    table_ = table;
    frames_done_ = saved.frames_done;
    frame_ended_ = false;
    series_.assign(series.begin(), series.end());
    series_stride_ = saved.series_stride;
    last_sample_kept_ = saved.last_sample_kept;
    inspected_ = saved.inspected;
    survivor_line_.assign(survivor_line.begin(), survivor_line.end());
    survivor_contest_ = saved.survivor_contest;
    founders_ = saved.founders;
    tree_ = saved.tree;
    // The copied tracker still names the hooks it was made with; this model's are chained anew.
    hook_up();
}

void Model::survivor_screen_begins() {
    survivor_line_.clear();
    survivor_contest_ = tracker_.contest();
    for (std::int16_t slot = 0; slot < tracker_.slots(); ++slot) {
        if (const lineage::Life* life = tracker_.living_in(slot); life != nullptr) {
            survivor_line_ = line_to_founder(life->id);
            return;
        }
    }
}

} // namespace explorer
