#include "lab/selection.h"

#include "lab/fertility.h"

#include <algorithm>
#include <bit>
#include <span>

namespace lab {

namespace {

bool is_founder(const lineage::Life& life) {
    return life.parent_a == lineage::no_id;
}

} // namespace

void GroupTotals::add(const GroupTotals& other) {
    for (const auto& field : group_count_fields) {
        this->*field.member += other.*field.member;
    }
    for (const auto& field : group_ratio_fields) {
        (this->*field.member).add(other.*field.member);
    }
}

void add_selection(SelectionTotals& sum, const SelectionTotals& part) {
    for (int h = 0; h < trait_count; ++h) {
        for (int group = 0; group < group_count; ++group) {
            sum[h][group].add(part[h][group]);
        }
    }
}

SelectionCounter::SelectionCounter(const lineage::Tracker& tracker) : tracker_(tracker) {
    died_this_frame_.reserve(2 * max_slot_count);
}

int SelectionCounter::kind_of(const organism& o, bool founder) {
    int kind = founder ? founder_bit : 0;
    for (int h = 0; h < trait_count; ++h) {
        kind |= o.trait[h] == 1 ? 1 << h : 0;
    }
    return kind;
}

int SelectionCounter::group_of(int kind, int trait) {
    return (kind & founder_bit) != 0  ? founders
           : (kind >> trait & 1) != 0 ? carriers
                                      : non_carriers;
}

void SelectionCounter::end_life(const lineage::Life& life) {
    end_life(kind_of(life.at_birth, is_founder(life)), life.children);
}

void SelectionCounter::end_life(int kind, std::int32_t children) {
    for (int h = 0; h < trait_count; ++h) {
        GroupTotals& group = totals_[h][group_of(kind, h)];
        ++group.ended_lives;
        group.ended_children += children;
    }
}

// A seeding fills every slot: a slot's occupant is the last organism put in it, the one of the
// highest id there, found in one pass over the tracker's lives instead of a search for each slot.
void SelectionCounter::take_seeding(const organism* aaa) {
    const lineage::Life* occupants[max_slot_count];
    std::fill_n(occupants, tracker_.slots(), nullptr);
    for (const lineage::Life& life : tracker_.contest_lives()) {
        if (life.slot < 0 || life.slot >= tracker_.slots()) {
            continue;
        }
        const lineage::Life*& occupant = occupants[life.slot];
        if (occupant == nullptr || life.id > occupant->id) {
            occupant = &life;
        }
    }
    living_ = 0;
    for (std::int16_t slot = 0; slot < tracker_.slots(); ++slot) {
        const organism& o = aaa[slot];
        Kept& kept = kept_[slot];
        kept.living = o.exist == 1;
        if (!kept.living) {
            continue;
        }
        living_ |= std::uint64_t{1} << slot;
        const lineage::Life* life = occupants[slot];
        if (life != nullptr && !life->living()) {
            life = nullptr;
        }
        kept.children = life != nullptr ? life->children : 0;
        kept.kind = kind_of(o, life == nullptr || is_founder(*life));
    }
}

// The table after a seeding or a frame is what the next frame begins with; births and deaths
// have kept the slots up to date. An organism is at risk of being killed in a frame when it is
// fertile after that frame's countdown: fertile already, or with its infertile period run out
// (`turns` below 1 is made fertile by the countdown).
//
// Each slot's frames are counted by stretches: a stretch ends, and its frames go to its kind,
// only when the slot's occupant, its life or its risk changes, so that a frame costs a look at
// the few slots that changed rather than at every living one.
void SelectionCounter::expect_frame(std::uint64_t fertile) {
    const std::uint64_t living = living_;
    const std::uint64_t at_risk = living_ & fertile;
    const std::uint64_t changed =
        (living ^ start_living_) | (at_risk ^ start_at_risk_) | overwritten_;
    for (std::uint64_t rest = changed; rest != 0; rest &= rest - 1) {
        const int slot = std::countr_zero(rest);
        if ((start_living_ >> slot & 1) != 0) {
            close_stretch(slot, (start_at_risk_ >> slot & 1) != 0);
        }
        if ((living >> slot & 1) != 0) {
            stretch_kind_[slot] = kept_[slot].kind;
            stretch_since_[slot] = frames_counted_;
        }
    }
    start_living_ = living;
    start_at_risk_ = at_risk;
    overwritten_ = 0;
}

void SelectionCounter::close_stretch(int slot, bool at_risk) {
    const std::int64_t frames = frames_counted_ - stretch_since_[slot];
    const auto kind = static_cast<std::size_t>(stretch_kind_[slot]);
    life_frames_[kind] += frames;
    fertile_frames_[kind] += at_risk ? frames : 0;
}

// Every open stretch ends with the frames counted so far: a frame the slots were expected for
// but that a survivor screen replaced adds nothing.
void SelectionCounter::close_stretches() {
    for (std::uint64_t rest = start_living_; rest != 0; rest &= rest - 1) {
        const int slot = std::countr_zero(rest);
        close_stretch(slot, (start_at_risk_ >> slot & 1) != 0);
    }
    start_living_ = 0;
    start_at_risk_ = 0;
    overwritten_ = 0;
}

void SelectionCounter::contest_seeded(const organism* aaa) {
    // The survivor screen ended the last contest: its survivor's life is over, not censored.
    if (seeded_) {
        for (const Kept& kept : std::span(kept_).first(tracker_.slots())) {
            if (kept.living) {
                end_life(kept.kind, kept.children);
            }
        }
    }
    seeded_ = true;
    died_this_frame_.clear();
    close_stretches();
    take_seeding(aaa);
    expect_frame(fertile_after_countdown(aaa, tracker_.slots()));
}

void SelectionCounter::born(std::int16_t k) {
    const lineage::Life* child = tracker_.occupant(k);
    if (child == nullptr) {
        return;
    }
    for (std::int64_t parent_id : {child->parent_a, child->parent_b}) {
        const lineage::Life* parent = tracker_.find(parent_id);
        if (parent == nullptr) {
            continue;
        }
        const int kind = kind_of(parent->at_birth, is_founder(*parent));
        for (int h = 0; h < trait_count; ++h) {
            ++totals_[h][group_of(kind, h)].children;
        }
        // A parent still in its slot (a dead one's may hold a sibling by now).
        if (tracker_.occupant(parent->slot) == parent) {
            kept_[parent->slot].children = parent->children;
        }
    }
    Kept& kept = kept_[k];
    const std::uint64_t bit = std::uint64_t{1} << k;
    // A slot the frame began with holds a new occupant now: the frame counts the first one's
    // kind, and the next frame begins a stretch of the child's.
    overwritten_ |= start_living_ & bit;
    kept.living = true;
    living_ |= bit;
    kept.children = 0;
    kept.kind = kind_of(child->at_birth, false);
}

// A dead organism goes on through its own pass and can be killed again: only its first death
// counts. Its life is closed at the frame's end, as a dead parent can still mate in the frame.
void SelectionCounter::died(std::int16_t slot) {
    // The table's slot is empty now, whoever was in it.
    kept_[slot].living = false;
    living_ &= ~(std::uint64_t{1} << slot);
    const lineage::Life* life = tracker_.occupant(slot);
    if (life == nullptr || life->living() ||
        std::find(died_this_frame_.begin(), died_this_frame_.end(), life->id) !=
            died_this_frame_.end()) {
        return;
    }
    died_this_frame_.push_back(life->id);
    const int kind = kind_of(life->at_birth, is_founder(*life));
    for (int h = 0; h < trait_count; ++h) {
        ++totals_[h][group_of(kind, h)].deaths;
    }
}

void SelectionCounter::frame_done(const organism* aaa) {
    frame_done(fertile_after_countdown(aaa, tracker_.slots()));
}

void SelectionCounter::frame_done(std::uint64_t fertile) {
    ++frames_counted_;
    for (std::int64_t id : died_this_frame_) {
        if (const lineage::Life* life = tracker_.find(id); life != nullptr) {
            end_life(*life);
        }
    }
    died_this_frame_.clear();
    expect_frame(fertile);
}

void SelectionCounter::run_ended() {
    close_stretches();
    for (const Kept& kept : std::span(kept_).first(tracker_.slots())) {
        if (!kept.living) {
            continue;
        }
        for (int h = 0; h < trait_count; ++h) {
            GroupTotals& group = totals_[h][group_of(kept.kind, h)];
            ++group.censored_lives;
            ++group.living_at_end;
        }
    }
    for (int kind = 0; kind < kind_count; ++kind) {
        for (int h = 0; h < trait_count; ++h) {
            GroupTotals& group = totals_[h][group_of(kind, h)];
            group.life_frames += life_frames_[static_cast<std::size_t>(kind)];
            group.fertile_frames += fertile_frames_[static_cast<std::size_t>(kind)];
        }
    }
    close_run(totals_);
}

void close_run(SelectionTotals& run) {
    for (TraitGroups& groups : run) {
        close_run(groups);
    }
}

void close_run(TraitGroups& groups) {
    std::int64_t living = 0;
    for (GroupTotals& g : groups) {
        g.deaths_by_fertile_frames.add_run(g.deaths, g.fertile_frames);
        g.children_by_life_frames.add_run(g.children, g.life_frames);
        g.children_by_ended_lives.add_run(g.ended_children, g.ended_lives);
        living += g.living_at_end;
    }
    groups[carriers].share_at_end.add_run(groups[carriers].living_at_end, living);
}

} // namespace lab
