/*
 * Keeps a record of each life the simulation reports, linking it to its parents, founder and
 * killer. Lives sit in one vector, and two per-slot tables hold the current occupant's id and its
 * place there, so the hooks seldom need a search. Seeding a contest empties the vector and adds
 * the founders; births and deaths then fill in the frame in progress, numbered one above the
 * frames done. Ending the frame counts it and, without history, prunes the lives whose slots were
 * taken over, which moves others and so ends the validity of stored places.
 */
#include "lineage/lineage.h"

#include <algorithm>
#include <functional>

namespace lineage {

Tracker::Tracker(bool keep_history, std::int16_t slots)
    : keep_history_(keep_history), slots_(slots) {
    // The whole arrays are filled, not just the first slots_ entries, so a lookup before the first
    // seeding finds no occupant.
    std::fill(std::begin(slot_ids_), std::end(slot_ids_), no_id);
    std::fill(std::begin(slot_at_), std::end(slot_at_), -1);
}

void Tracker::contest_seeded(const organism* aaa) {
    ++contest_;
    contest_first_frame_ = frames_done_ + 1;
    births_ = 0;
    deaths_ = 0;
    litter_ = Litter{};
    lives_.clear();
    departed_at_.clear();
    deaths_this_frame_.clear();
    for (std::int16_t slot = 0; slot < slots_; ++slot) {
        slot_ids_[slot] = no_id;
        slot_at_[slot] = -1;
        if (aaa[slot].exist != 1) {
            continue;
        }
        Life founder;
        // next_id_ is not reset between contests, so an id from an earlier contest can't match a
        // life of this one.
        founder.id = next_id_++;
        founder.contest = contest_;
        founder.born_frame = contest_first_frame_;
        founder.founder = slot;
        founder.slot = slot;
        founder.at_birth = aaa[slot];
        add(founder);
        slot_ids_[slot] = founder.id;
        slot_at_[slot] = static_cast<std::int32_t>(lives_.size() - 1);
    }
}

void Tracker::born(std::int16_t k, std::int16_t i, std::int16_t j, const organism& child) {
    // Once frame_done has counted a frame, this number no longer matches litter_.frame, so the
    // same pair mating again gets a fresh litter instead of places that pruning may have changed.
    const std::int64_t frame = frames_done_ + 1;
    // Every child of one litter has the same pair, even after a child has taken a dead parent's
    // slot: the pair is read once, at the litter's first child.
    if (litter_.frame != frame || litter_.i != i || litter_.j != j) {
        litter_.frame = frame;
        litter_.i = i;
        litter_.j = j;
        litter_.parent_a = slot_ids_[i];
        litter_.parent_b = slot_ids_[j];
        litter_.a_at = slot_at_[i];
        litter_.b_at = slot_at_[j];
        const Life* a = life_at(litter_.a_at, litter_.parent_a);
        const Life* b = life_at(litter_.b_at, litter_.parent_b);
        // Parents of generations 2 and 4 give a child of generation 5, while founder and ancestors
        // follow the first parent alone. A missing parent counts as generation 0.
        litter_.generation =
            1 + std::max(a != nullptr ? a->generation : 0, b != nullptr ? b->generation : 0);
        litter_.founder = a != nullptr ? a->founder : 0;
        litter_.ancestors = a != nullptr ? a->ancestors + 1 : 0;
    }
    Life life;
    life.id = next_id_++;
    life.parent_a = litter_.parent_a;
    life.parent_b = litter_.parent_b;
    life.contest = contest_;
    life.born_frame = frame;
    life.generation = litter_.generation;
    life.ancestors = litter_.ancestors;
    life.founder = litter_.founder;
    life.slot = k;
    life.at_birth = child;
    // Parents first: adding may move the stored lives.
    for (Life* p :
         {life_at(litter_.a_at, litter_.parent_a), life_at(litter_.b_at, litter_.parent_b)}) {
        if (p != nullptr) {
            ++p->children;
        }
    }
    // The life being replaced is only queued here. Removing it now would shift places that litter_
    // and deaths_this_frame_ still hold for this frame.
    if (!keep_history_ && slot_ids_[k] != no_id && slot_at_[k] >= 0) {
        departed_at_.push_back(slot_at_[k]);
    }
    add(life);
    slot_ids_[k] = life.id;
    slot_at_[k] = static_cast<std::int32_t>(lives_.size() - 1);
    ++births_;
}

void Tracker::died(std::int16_t slot, std::int16_t killer) {
    Life* life = mutable_occupant(slot);
    // A dead organism goes on through its own pass and can be killed again; the first death counts.
    if (life == nullptr || !life->living()) {
        return;
    }
    life->died_frame = frames_done_ + 1;
    // The killer's id is copied now because a later birth may hand its slot to another organism.
    life->killer = slot_ids_[killer];
    // A place is stored rather than the pointer, which a later birth could invalidate by growing
    // lives_.
    deaths_this_frame_.push_back(static_cast<std::int32_t>(life - lives_.data()));
    ++deaths_;
}

void Tracker::frame_done() {
    ++frames_done_;
    deaths_this_frame_.clear();
    if (keep_history_ || departed_at_.empty()) {
        return;
    }
    // Only the table's occupants can be parents, killers or victims from now on: each life a
    // birth put out of the table goes, the last life taking its place. Highest place first, so
    // that the last life is never one still to go.
    std::sort(departed_at_.begin(), departed_at_.end(), std::greater<>());
    // With six lives and places 4 and 2 to go, the life at 5 moves to 4 and the end is dropped;
    // that same life, now last, then moves to 2, leaving four.
    for (const std::int32_t at : departed_at_) {
        const auto place = static_cast<std::size_t>(at);
        if (place + 1 < lives_.size()) {
            lives_[place] = lives_.back();
            const Life& moved = lives_[place];
            // The slot's place is redirected only if the moved life is still its occupant;
            // otherwise the entry belongs to a different life.
            if (moved.slot >= 0 && moved.slot < slots_ && slot_ids_[moved.slot] == moved.id) {
                slot_at_[moved.slot] = at;
            }
        }
        lives_.pop_back();
    }
    departed_at_.clear();
}

const Life* Tracker::occupant(std::int16_t slot) const {
    if (slot < 0 || slot >= slots_) {
        return nullptr;
    }
    return const_cast<Tracker*>(this)->mutable_occupant(slot);
}

Life* Tracker::mutable_occupant(std::int16_t slot) {
    return life_at(slot_at_[slot], slot_ids_[slot]);
}

Life* Tracker::life_at(std::int32_t at, std::int64_t id) {
    // The place is just a hint: it counts only if the life there has the wanted id, and otherwise
    // the search by id decides.
    if (at >= 0 && static_cast<std::size_t>(at) < lives_.size() &&
        lives_[static_cast<std::size_t>(at)].id == id) {
        return &lives_[static_cast<std::size_t>(at)];
    }
    return mutable_find(id);
}

const Life* Tracker::living_in(std::int16_t slot) const {
    const Life* life = occupant(slot);
    return life != nullptr && life->living() ? life : nullptr;
}

const Life* Tracker::find(std::int64_t id) const {
    return const_cast<Tracker*>(this)->mutable_find(id);
}

Life* Tracker::mutable_find(std::int64_t id) {
    if (id == no_id || lives_.empty()) {
        return nullptr;
    }
    if (keep_history_) {
        // Ids of one contest are consecutive.
        const std::int64_t index = id - lives_.front().id;
        // If the first life kept has id 40, id 43 is at index 3. Ids from earlier contests give a
        // negative index, hence null. This relies on lives_ not being pruned or reordered while
        // history is kept.
        return index >= 0 && index < static_cast<std::int64_t>(lives_.size()) ? &lives_[index]
                                                                              : nullptr;
    }
    // The newest is the one asked for most, right after its birth.
    if (lives_.back().id == id) {
        return &lives_.back();
    }
    for (Life& life : lives_) {
        if (life.id == id) {
            return &life;
        }
    }
    return nullptr;
}

Life& Tracker::add(const Life& life) {
    // Growth can move the whole vector, so pointers and spans obtained earlier must not be used
    // after an add.
    lives_.push_back(life);
    return lives_.back();
}

simulation_observer Tracker::observer(const simulation_observer* next) {
    // There is one next_ per tracker, so calling this again also redirects the hooks handed out
    // before.
    next_ = next;
    simulation_observer hooks;
    hooks.user = this;
    // The lambdas capture nothing and get the tracker back through user, so the hooks stay tied to
    // this object and not to a copy of it.
    hooks.contest_seeded = [](void* user, const organism* aaa) {
        auto& tracker = *static_cast<Tracker*>(user);
        tracker.contest_seeded(aaa);
        if (tracker.next_ != nullptr && tracker.next_->contest_seeded != nullptr) {
            tracker.next_->contest_seeded(tracker.next_->user, aaa);
        }
    };
    hooks.frame_done = [](void* user, const organism* aaa) {
        auto& tracker = *static_cast<Tracker*>(user);
        // The next observer sees the frame's dead and departed before they are pruned.
        if (tracker.next_ != nullptr && tracker.next_->frame_done != nullptr) {
            tracker.next_->frame_done(tracker.next_->user, aaa);
        }
        // Since this runs last, the next observer still reads a frames_done() that leaves out the
        // frame just ending.
        tracker.frame_done();
    };
    hooks.born = [](void* user, std::int16_t k, std::int16_t i, std::int16_t j,
                    const organism& child) {
        auto& tracker = *static_cast<Tracker*>(user);
        tracker.born(k, i, j, child);
        if (tracker.next_ != nullptr && tracker.next_->born != nullptr) {
            tracker.next_->born(tracker.next_->user, k, i, j, child);
        }
    };
    hooks.died = [](void* user, std::int16_t slot, std::int16_t killer) {
        auto& tracker = *static_cast<Tracker*>(user);
        tracker.died(slot, killer);
        if (tracker.next_ != nullptr && tracker.next_->died != nullptr) {
            tracker.next_->died(tracker.next_->user, slot, killer);
        }
    };
    return hooks;
}

} // namespace lineage
