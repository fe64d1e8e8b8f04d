#include "lab/control.h"

#include "lab/fertility.h"

#include <algorithm>
#include <bit>

namespace lab {

namespace {

constexpr TraitMask real_traits = (TraitMask{1} << trait_count) - 1;
constexpr TraitMask shadow_traits = ~real_traits & ((TraitMask{1} << tracked_count) - 1);

bool carries(TraitMask traits, int t) {
    return (traits >> t & 1) != 0;
}

} // namespace

TraitMask inherit_shadows(TraitMask parent_i, TraitMask parent_j, std::mt19937_64& generator,
                          int none, int each) {
    // Three bits of a draw are one draw of 0 to 7; a 64-bit draw holds 21 of them.
    TraitMask child = 0;
    std::uint64_t bits = 0;
    int left = 0;
    for (int t = trait_count; t < tracked_count; ++t) {
        if (left == 0) {
            bits = generator();
            left = 21;
        }
        const auto draw = static_cast<int>(bits & 7);
        bits >>= 3;
        --left;
        const int chance =
            none + (carries(parent_i, t) ? each : 0) + (carries(parent_j, t) ? each : 0);
        child |= draw < chance ? TraitMask{1} << t : 0;
    }
    return child;
}

void ControlRun::add_to(ControlTotals& totals) const {
    const auto fixed = [](const std::array<double, tracked_count>& values) {
        std::array<std::int64_t, tracked_count> whole{};
        for (std::size_t t = 0; t < values.size(); ++t) {
            whole[t] = to_fixed(values[t]);
        }
        return whole;
    };
    ++totals.runs;
    totals.deaths.add_run(fixed(deaths_a), fixed(deaths_b));
    totals.children.add_run(fixed(children_a), fixed(children_b));
    totals.littermates.add_run(fixed(littermates_a), fixed(littermates_b));
    const std::array<std::int64_t, tracked_count> weight = fixed(littermate_weight);
    for (std::size_t t = 0; t < weight.size(); ++t) {
        totals.littermate_weight[t] += weight[t];
        totals.pool_littermate_weight += t >= trait_count ? weight[t] : 0;
    }
    std::array<std::int64_t, tracked_count> late{}, living{};
    late.fill(late_births);
    living.fill(living_at_end);
    totals.late_births.add_run(late_carriers, late);
    totals.living_at_end.add_run(carriers_at_end, living);
    TraitGroups crude{};
    for (int group = 0; group < 2; ++group) {
        GroupTotals& g = crude[static_cast<std::size_t>(group)];
        const auto index = static_cast<std::size_t>(group);
        g.life_frames = life_frames[index];
        g.fertile_frames = fertile_frames[index];
        g.deaths = deaths[index];
        g.children = children[index];
    }
    // Founders carry no shadow: among the living at the end they count as non-carriers.
    std::int64_t carried = 0, ended = 0, ended_with = 0;
    for (int t = trait_count; t < tracked_count; ++t) {
        carried += carriers_at_end[static_cast<std::size_t>(t)];
        ended += ended_lives[static_cast<std::size_t>(t)];
        ended_with += ended_children[static_cast<std::size_t>(t)];
    }
    crude[carriers].living_at_end = carried;
    crude[non_carriers].living_at_end = shadow_count * living_at_end - carried;
    crude[carriers].ended_lives = ended;
    crude[carriers].ended_children = ended_with;
    crude[non_carriers].ended_lives = shadow_count * ended_lives_all - ended;
    crude[non_carriers].ended_children = shadow_count * ended_children_all - ended_with;
    close_run(crude);
    for (std::size_t group = 0; group < crude.size(); ++group) {
        totals.crude[group].add(crude[group]);
    }
    totals.litters += litters;
    totals.followed_frames += followed_frames;
    totals.unfinished_litters += unfinished_litters;
}

ControlCounter::ControlCounter(std::uint16_t seed, const rules& variant)
    : generator_(seed), slots_count_(variant.slots), inherit_none_(variant.inherit_none),
      inherit_each_(variant.inherit_each) {
    // At most one litter per slot is followed at a time, and one more being born.
    litters_.reserve(2 * static_cast<std::size_t>(slots_count_));
    free_litters_.reserve(2 * static_cast<std::size_t>(slots_count_));
}

void ControlCounter::take_start(std::uint64_t fertile) {
    counted_ = children_alive_ & fertile;
    alive_at_start_ = children_alive_;
    alive_shadows_ = children_shadows_;
    alive_at_start_count_ = children_count_;
    counted_shadows_ = 0;
    counted_count_ = 0;
    for (std::uint64_t rest = counted_; rest != 0; rest &= rest - 1) {
        counted_shadows_ += slots_[std::countr_zero(rest)].shadows;
        ++counted_count_;
    }
    for (; parents_ != 0; parents_ &= parents_ - 1) {
        children_[std::countr_zero(parents_)] = 0;
    }
    overwritten_ = 0;
    died_ = 0;
    litter_ = -1;
}

int ControlCounter::open_litter() {
    int index = 0;
    if (!free_litters_.empty()) {
        index = free_litters_.back();
        free_litters_.pop_back();
    } else {
        index = static_cast<int>(litters_.size());
        litters_.emplace_back();
        litters_.back().members.reserve(8);
    }
    Litter& litter = litters_[static_cast<std::size_t>(index)];
    litter.members.clear();
    litter.living = 0;
    litter.open = true;
    ++open_litters_;
    ++run_.litters;
    return index;
}

void ControlCounter::end_life(int litter_index, int member_index) {
    if (litter_index < 0) {
        return;
    }
    Litter& litter = litters_[static_cast<std::size_t>(litter_index)];
    Member& member = litter.members[static_cast<std::size_t>(member_index)];
    if (!litter.open || !member.living) {
        return;
    }
    member.living = false;
    if (!ended_) {
        ++run_.ended_lives_all;
        run_.ended_children_all += member.children;
        for (TraitMask rest = member.traits; rest != 0; rest &= rest - 1) {
            const auto t = static_cast<std::size_t>(std::countr_zero(rest));
            ++run_.ended_lives[t];
            run_.ended_children[t] += member.children;
        }
    }
    if (--litter.living == 0) {
        close_litter(litter_index);
    }
}

// Every member's life is over: carriers against their littermates without the trait, weighted
// as Mantel-Haenszel weighs a stratum, for each trait the litter is mixed in.
void ControlCounter::close_litter(int litter_index) {
    Litter& litter = litters_[static_cast<std::size_t>(litter_index)];
    const auto size = static_cast<double>(litter.members.size());
    for (int t = 0; t < tracked_count; ++t) {
        double n1 = 0, c1 = 0, c0 = 0;
        for (const Member& member : litter.members) {
            const bool carrier = carries(member.traits, t);
            n1 += carrier ? 1 : 0;
            (carrier ? c1 : c0) += member.children;
        }
        const double n0 = size - n1;
        if (n1 == 0 || n0 == 0) {
            continue;
        }
        const auto index = static_cast<std::size_t>(t);
        run_.littermates_a[index] += c1 * n0 / size;
        run_.littermates_b[index] += c0 * n1 / size;
        run_.littermate_weight[index] += n1 * n0 / size;
    }
    litter.open = false;
    --open_litters_;
    free_litters_.push_back(litter_index);
}

void ControlCounter::contest_seeded(const organism* aaa) {
    // The survivor screen ended every life of the last contest.
    for (Slot& slot : slots_) {
        if (slot.living) {
            end_life(slot.litter, slot.member);
        }
    }
    for (std::int16_t k = 0; k < slots_count_; ++k) {
        Slot& slot = slots_[k];
        slot = Slot{};
        slot.living = aaa[k].exist == 1;
        slot.founder = slot.living;
    }
    children_alive_ = 0;
    children_shadows_ = 0;
    children_count_ = 0;
    take_start(fertile_after_countdown(aaa, slots_count_));
}

void ControlCounter::born(std::int16_t k, std::int16_t i, std::int16_t j, const organism& child) {
    // The mating pair are the frame's first occupants of i and j (a child is infertile and can
    // neither mate nor be killed); a dead parent's slot may hold a sibling by now.
    std::int32_t generation = 0;
    for (const int parent : {i, j}) {
        const Slot& p = at_start(parent);
        generation = std::max(generation, p.generation + 1);
        if (p.litter >= 0) {
            ++litters_[static_cast<std::size_t>(p.litter)]
                  .members[static_cast<std::size_t>(p.member)]
                  .children;
        }
        ++children_[parent];
        parents_ |= std::uint64_t{1} << parent;
    }
    // Shadows are read from the slots' occupants now, as the birth scan reads the real traits.
    TraitMask traits = inherit_shadows(slots_[i].traits, slots_[j].traits, generator_,
                                       inherit_none_, inherit_each_);
    for (int h = 0; h < trait_count; ++h) {
        traits |= child.trait[h] == 1 ? TraitMask{1} << h : 0;
    }
    if ((overwritten_ >> k & 1) == 0) {
        saved_[k] = slots_[k];
        overwritten_ |= std::uint64_t{1} << k;
    }
    Slot& slot = slots_[k];
    slot = Slot{};
    slot.living = true;
    children_alive_ |= std::uint64_t{1} << k;
    slot.traits = traits;
    slot.shadows = std::popcount(traits & shadow_traits);
    children_shadows_ += slot.shadows;
    ++children_count_;
    slot.generation = generation;
    if (ended_) {
        return; // only lives begun up to the last frame are followed
    }
    if (litter_ < 0 || litter_i_ != i || litter_j_ != j) {
        litter_ = open_litter();
        litter_i_ = i;
        litter_j_ = j;
    }
    Litter& litter = litters_[static_cast<std::size_t>(litter_)];
    slot.litter = litter_;
    slot.member = static_cast<int>(litter.members.size());
    litter.members.push_back({traits, 0, true});
    ++litter.living;
    if (slot.generation >= late_generation) {
        ++run_.late_births;
        for (TraitMask rest = traits; rest != 0; rest &= rest - 1) {
            ++run_.late_carriers[static_cast<std::size_t>(std::countr_zero(rest))];
        }
    }
}

// Only a fertile organism can be killed, so the dead one is the slot's occupant as the frame
// began; a dead organism can be killed again in its own pass.
void ControlCounter::died(std::int16_t slot) {
    died_ |= std::uint64_t{1} << slot;
    // Killed again in its own pass, it is no longer counted among the living children.
    if ((children_alive_ >> slot & 1) != 0) {
        children_shadows_ -= slots_[slot].shadows;
        --children_count_;
    }
    children_alive_ &= ~(std::uint64_t{1} << slot);
    slots_[slot].living = false;
}

// Mantel-Haenszel terms of the frame: among the children alive and fertile in it, carriers'
// deaths and children against non-carriers'. Only frames with a death or a child add anything.
void ControlCounter::count_frame() {
    const std::uint64_t dead = died_ & counted_;
    const std::uint64_t parents = parents_ & counted_;
    if (counted_ == 0 || (dead == 0 && parents == 0)) {
        return;
    }
    // Each trait's carriers among the counted, added up for all traits at once: plane b holds
    // bit b of every trait's count, so a slot costs a few word operations, not one per trait.
    std::uint64_t planes[7] = {}; // counts up to 127, and a table holds at most 64
    std::int64_t n = 0;
    TraitMask any = 0, every = ~TraitMask{0};
    for (std::uint64_t rest = counted_; rest != 0; rest &= rest - 1) {
        std::uint64_t carry = at_start(std::countr_zero(rest)).traits;
        any |= carry;
        every &= carry;
        for (int plane = 0; carry != 0; ++plane) {
            const std::uint64_t both = planes[plane] & carry;
            planes[plane] ^= carry;
            carry = both;
        }
        ++n;
    }
    // The dead and the parents are few: their traits are counted one by one.
    std::int64_t d1[tracked_count] = {}, c1[tracked_count] = {};
    std::int64_t d = 0, c = 0;
    for (std::uint64_t rest = dead; rest != 0; rest &= rest - 1) {
        ++d;
        for (TraitMask traits = at_start(std::countr_zero(rest)).traits; traits != 0;
             traits &= traits - 1) {
            ++d1[std::countr_zero(traits)];
        }
    }
    for (std::uint64_t rest = parents; rest != 0; rest &= rest - 1) {
        const int slot = std::countr_zero(rest);
        const std::int64_t children = children_[slot];
        c += children;
        for (TraitMask traits = at_start(slot).traits; traits != 0; traits &= traits - 1) {
            c1[std::countr_zero(traits)] += children;
        }
    }
    // Only a trait that some of the counted carry and some do not adds terms; a term of no
    // deaths or no children is 0 and would leave its sum as it is.
    const auto all = static_cast<double>(n);
    const auto used_planes = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n)));
    for (TraitMask mixed = any & ~every; mixed != 0; mixed &= mixed - 1) {
        const int t = std::countr_zero(mixed);
        std::int64_t carriers_count = 0;
        for (int plane = 0; plane < used_planes; ++plane) {
            carriers_count |= static_cast<std::int64_t>(planes[plane] >> t & 1) << plane;
        }
        const auto n1 = static_cast<double>(carriers_count);
        const double n0 = all - n1;
        const auto index = static_cast<std::size_t>(t);
        if (d != 0) {
            const auto deaths = static_cast<double>(d1[t]);
            run_.deaths_a[index] += deaths * n0 / all;
            run_.deaths_b[index] += (static_cast<double>(d) - deaths) * n1 / all;
        }
        if (c != 0) {
            const auto children = static_cast<double>(c1[t]);
            run_.children_a[index] += children * n0 / all;
            run_.children_b[index] += (static_cast<double>(c) - children) * n1 / all;
        }
    }
}

// The crude figures of the pool: each child's frame, death and children once for each shadow.
// Frames and fertile frames come from the sums the frame began with; only a frame with a death
// or a child looks at slots.
void ControlCounter::count_pool_frame() {
    const auto pool = [](std::array<std::int64_t, 2>& groups, std::int64_t carried,
                         std::int64_t times) {
        groups[1] += times * carried;
        groups[0] += times * (shadow_count - carried);
    };
    const auto pool_all = [](std::array<std::int64_t, 2>& groups, std::int64_t lives,
                             std::int64_t carried) {
        groups[1] += carried;
        groups[0] += shadow_count * lives - carried;
    };
    pool_all(run_.life_frames, alive_at_start_count_, alive_shadows_);
    pool_all(run_.fertile_frames, counted_count_, counted_shadows_);
    for (std::uint64_t rest = alive_at_start_ & (died_ | parents_); rest != 0; rest &= rest - 1) {
        const int slot = std::countr_zero(rest);
        const std::uint64_t bit = std::uint64_t{1} << slot;
        const std::int64_t carried = at_start(slot).shadows;
        if ((died_ & bit) != 0) {
            pool(run_.deaths, carried, 1);
        }
        if ((parents_ & bit) != 0) {
            pool(run_.children, carried, children_[slot]);
        }
    }
}

void ControlCounter::frame_done(const organism* aaa) {
    frame_done(fertile_after_countdown(aaa, slots_count_));
}

void ControlCounter::frame_done(std::uint64_t fertile) {
    if (!ended_) {
        count_frame();
        count_pool_frame();
    } else {
        ++run_.followed_frames;
    }
    // A life ends with the frame it was killed in, as a dead parent can still mate in it.
    for (std::uint64_t rest = died_; rest != 0; rest &= rest - 1) {
        const Slot& start = at_start(std::countr_zero(rest));
        end_life(start.litter, start.member);
    }
    // The slot keeps its litter only while its occupant is the member.
    for (std::uint64_t rest = died_; rest != 0; rest &= rest - 1) {
        Slot& slot = slots_[std::countr_zero(rest)];
        if (!slot.living) {
            slot.litter = -1;
            slot.member = -1;
        }
    }
    take_start(fertile);
}

void ControlCounter::end_of_run(const organism* aaa) {
    for (std::int16_t slot = 0; slot < slots_count_; ++slot) {
        if (aaa[slot].exist != 1) {
            continue;
        }
        ++run_.living_at_end;
        for (int t = 0; t < tracked_count; ++t) {
            run_.carriers_at_end[static_cast<std::size_t>(t)] +=
                carries(slots_[slot].traits, t) ? 1 : 0;
        }
    }
    ended_ = true;
}

void ControlCounter::stop_following() {
    for (std::size_t index = 0; index < litters_.size(); ++index) {
        if (litters_[index].open) {
            litters_[index].open = false;
            ++run_.unfinished_litters;
        }
    }
    open_litters_ = 0;
}

} // namespace lab
