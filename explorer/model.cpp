#include "explorer/model.h"

namespace explorer {

Model::Model() {
    hook_up();
}

void Model::reset() {
    tracker_ = lineage::Tracker(true);
    table_ = nullptr;
    frames_done_ = 0;
    frame_ended_ = false;
    series_.clear();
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
    chained_ = tracker_.observer(&own_);
}

void Model::contest_seeded(const organism* aaa) {
    table_ = aaa;
    series_.clear();
    // Ids of the contest before are gone from the lineage.
    inspected_ = lineage::no_id;
}

void Model::frame_done(const organism* aaa) {
    table_ = aaa;
    ++frames_done_;
    frame_ended_ = true;
    Sample sample;
    sample.frame = frames_done_;
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        if (aaa[slot].exist != 1) {
            continue;
        }
        ++sample.living;
        for (int h = 0; h < trait_count; ++h) {
            if (aaa[slot].trait[h] == 1) {
                ++sample.carriers[h];
            }
        }
    }
    sample.births = tracker_.births();
    sample.deaths = tracker_.deaths();
    series_.push_back(sample);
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
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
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
    for (const lineage::Life* life = tracker_.find(id); life != nullptr;
         life = tracker_.find(life->parent_a)) {
        line.push_back(*life);
    }
    return line;
}

void Model::survivor_screen_begins() {
    survivor_line_.clear();
    survivor_contest_ = tracker_.contest();
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        if (const lineage::Life* life = tracker_.living_in(slot); life != nullptr) {
            survivor_line_ = line_to_founder(life->id);
            return;
        }
    }
}

} // namespace explorer
