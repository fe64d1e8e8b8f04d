#pragma once

#include "explorer/family_tree.h"
#include "lineage/lineage.h"
#include "organism/organism.h"
#include "sim/simulation.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// What the explorer knows about a run, shared by its desktop and page views: the lineage of the
// living organisms (each back to its founder through parent_a) and of the inspected one, the
// contest's series frame by frame, and the last survivor's line back to its founder. Memory
// stays bounded however long a contest runs: the dead are kept only while on such a line, or
// until the end of the frame after their death. It only reads what the
// simulation reports through its observer, so it changes no draw, no generator value and no call.
namespace explorer {

using ::trait_count;

// Ids to places in a vector, by open addressing: no allocation per id, and a lookup is one
// probe or a few. Cleared or replaced whole, never erased from.
class IdIndex {
  public:
    void clear();
    // Room for `count` ids without growing.
    void reserve(std::size_t count);
    // The place given with `id`, or none.
    std::optional<std::uint32_t> find(std::int64_t id) const;
    // Gives `id` the place, or, if it has one already, leaves it and gives that.
    std::optional<std::uint32_t> insert(std::int64_t id, std::uint32_t place);
    // What its storage takes.
    std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }
    // Brings the slot where `id` is or would go into the cache, ahead of its find or insert.
    void prefetch(std::int64_t id) const;

  private:
    std::size_t first_probe(std::int64_t id) const;
    void rebuild(std::size_t slots);

    // An id beside its place, so that a probe, nearly always the only one, touches one line;
    // packed, since the dead's indexes are big enough for their size to count.
    struct [[gnu::packed]] Slot {
        std::int64_t id = lineage::no_id; // where empty
        std::uint32_t place = 0;
    };
    std::vector<Slot> slots_; // a power of two long
    std::size_t count_ = 0;
};

// The current contest after one frame.
struct Sample {
    std::int64_t frame = 0;  // the run's frame, numbered as the lab numbers them (from 1)
    std::int16_t living = 0; // organisms living at the end of the frame
    std::int16_t carriers[trait_count] = {}; // living organisms with each trait
    std::int64_t births = 0;                 // so far in the contest
    std::int64_t deaths = 0;                 // so far in the contest
};

class Model {
  public:
    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Forgets everything, for a new run on a table of `slots`. The observer must be fetched
    // again afterwards.
    void reset(std::int16_t slots = slot_count);
    std::int16_t slots() const { return tracker_.slots(); }

    // The hooks to hand to run_simulation: the lineage is updated first, then this model. The
    // tracker keeps no history: lineage() knows the table's organisms and the counts.
    // Valid while the model lives and until reset().
    const simulation_observer* observer() { return &chained_; }

    const lineage::Tracker& lineage() const { return tracker_; }
    // The run's slot table as last reported; null before the first contest.
    const organism* table() const { return table_; }
    std::int64_t contest() const { return tracker_.contest(); } // 1 for the first
    std::int64_t frame() const { return frames_done_; }         // frames done in the run
    std::int64_t contest_frame() const;                         // frames done in this contest
    // Samples of the current contest, oldest first, the last always the latest frame. One per
    // frame until a contest grows long; then every 2nd, 4th ... frame is kept, so that a contest
    // run flat out for hours holds at most about max_series_samples.
    std::span<const Sample> series() const { return series_; }
    static constexpr std::size_t max_series_samples = 8192;
    // The dead kept on a line to a founder, at most: a contest run flat out for hours adds
    // about a thousand generations a second.
    static constexpr std::size_t max_line_kept = 4096;

    // Whether a frame has ended since the last call; the backend asks at every wait, to tell
    // the wait that ends a frame from the survivor screen's.
    bool take_frame_ended();

    // The living organism whose circle contains the point of the 640 x 480 picture, the one
    // with the nearest centre when circles overlap (the lower slot on a tie); none on a miss.
    std::optional<std::int16_t> slot_at(int x, int y) const;
    // Inspects the organism at the point; a miss clears the inspector. True on a hit.
    bool inspect_at(int x, int y);
    void inspect_slot(std::int16_t slot); // the living organism in the slot, if any
    void clear_inspected() { inspected_ = lineage::no_id; }
    // The organism inspected, living or killed since; null when none. Cleared by a new contest.
    const lineage::Life* inspected() const { return find(inspected_); }
    // The organism's current record while it lives, else null.
    const organism* record(const lineage::Life& life) const;
    // Frames from the frame of its birth to now, or to the frame it was killed in.
    std::int64_t age(const lineage::Life& life) const;

    // An organism of the current contest, by id: the living, those that died in the last frame,
    // the inspected one and its killer, the ancestors through parent_a of all of them (to
    // max_line_kept) and the nodes of the tree. Null for others (a parent_b long dead, say).
    const lineage::Life* find(std::int64_t id) const;
    // The organism, its parent_a, that one's parent_a ... back to the founder, copied. A line
    // longer than max_line_kept skips from the oldest ancestor kept to the founder, always
    // there: the skipped count is the difference of their `ancestors` less one.
    std::vector<lineage::Life> line_to_founder(std::int64_t id) const;
    // A founder of the current contest, living or dead, by its founder slot; null if none.
    const lineage::Life* founder(std::int16_t founder_slot) const;

    // Called by the backend when the survivor screen begins: keeps the survivor's line, which
    // the next contest's seeding would otherwise drop.
    void survivor_screen_begins();
    // The last survivor's line (the survivor first, its founder last, as line_to_founder
    // gives it); empty when the last
    // contest ended with none living, or before the first contest has ended.
    std::span<const lineage::Life> survivor_line() const { return survivor_line_; }
    std::int64_t survivor_contest() const { return survivor_contest_; }

    // The tree of the living, up to date at the end of each frame.
    const FamilyTree& tree() const { return tree_; }
    // Inspects the organism by id when it is known at this frame (a node of the tree, say);
    // clears the inspector if not.
    void inspect_id(std::int64_t id);

    // How many dead organisms are kept (for tests and diagnostics).
    std::size_t dead_kept() const { return dead_lives_.size(); }

    // A dead organism kept, as dead_order() names it.
    struct KeptDead {
        std::int64_t id = lineage::no_id;
        std::int64_t died_frame = 0;
    };
    // The dead kept, in the order they were added since the last time some were dropped
    // (dead_epoch()): between two epochs the kept dead only grow, by appending. Outside a
    // restore a life is added only in the frame it dies in.
    std::span<const KeptDead> dead_order() const { return dead_order_; }
    // Changes whenever kept dead are dropped or replaced (a pruning, a new contest, a restore).
    std::uint64_t dead_epoch() const { return dead_epoch_; }
    // A dead organism kept, by id; null if not kept.
    const lineage::Life* kept_dead(std::int64_t id) const;
    // Brings where kept_dead(id) looks into the cache, for a walk over many ids.
    void prefetch_kept_dead(std::int64_t id) const { dead_index_.prefetch(id); }

    // What the model knows at the end of a frame but its series, survivor line and dead, which
    // the caller keeps (they are long, and shared between saves of one contest).
    struct Saved {
        lineage::Tracker tracker{false};
        std::size_t dead_after_prune = 0;
        std::int64_t frames_done = 0;
        std::int64_t series_stride = 1;
        bool last_sample_kept = true;
        std::int64_t inspected = lineage::no_id;
        std::int64_t survivor_contest = 0;
        // Small: the living, the founders and the dead where lines part.
        std::vector<lineage::Life> founders;
        FamilyTree tree;
    };
    Saved save() const;
    // Back to a save, on the run's table; `series`, `survivor_line` and `dead` (as dead_order()
    // gave them) are those of the save.
    void restore(const Saved& saved, const organism* table, std::span<const Sample> series,
                 std::span<const lineage::Life> survivor_line,
                 std::span<const lineage::Life> dead = {});
    // The samples of series() that stay when the next one comes; the rest is the latest only.
    std::size_t series_kept() const { return series_.size() - (last_sample_kept_ ? 0 : 1); }
    std::int64_t series_stride() const { return series_stride_; }

  private:
    void contest_seeded(const organism* aaa);
    void frame_done(const organism* aaa);
    void count_living(const organism* aaa);
    void follow_census(const lineage::Life& life, int change); // a birth (1) or a death (-1)
    void add_sample(const Sample& sample);
    void follow_births_and_deaths();
    void prune_dead();
    void forget_dead();
    void keep_dead(const lineage::Life& life);
    void hook_up();

    lineage::Tracker tracker_{false};
    std::vector<lineage::Life> dead_lives_; // the dead still needed, as added
    IdIndex dead_index_;                    // their places by id
    std::vector<KeptDead> dead_order_;      // beside them
    std::uint64_t dead_epoch_ = 0;
    std::int64_t seen_births_ = 0; // the contest's births and deaths at the last frame's end
    std::int64_t seen_deaths_ = 0;
    Sample census_;               // who lives, with which traits: counted, then followed
    bool census_current_ = false; // counted since the contest began or the model was restored
    std::vector<lineage::Life> founders_; // of this contest, as last known
    FamilyTree tree_;
    std::vector<const lineage::Life*> born_scratch_; // the frame's births, kept between frames
    std::vector<const lineage::Life*> died_scratch_; // and its deaths
    std::size_t dead_after_prune_ = 0;
    simulation_observer own_{};
    simulation_observer chained_{};
    const organism* table_ = nullptr;
    std::int64_t frames_done_ = 0;
    bool frame_ended_ = false;
    std::vector<Sample> series_;
    std::int64_t series_stride_ = 1; // contest frames between kept samples; a power of two
    bool last_sample_kept_ = true;   // false while the last is only the latest frame
    std::int64_t inspected_ = lineage::no_id;
    std::vector<lineage::Life> survivor_line_;
    std::int64_t survivor_contest_ = 0;
};

} // namespace explorer
