#pragma once

#include "explorer/model.h"

#include "lineage/lineage.h"
#include "organism/organism.h"
#include "platform/context.h"
#include "sim/encounter.h"
#include "sim/simulation.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Any moment of a run: the explorer drives the frame loop one pass at a time and keeps
// checkpoints of everything a frame depends on (the table, the generator, the picture, the
// drawing colour and the model), so that it can go back to any frame it has reached, or forward
// to any frame, by restoring the nearest checkpoint before it and running on from there.
namespace explorer {

// How much the checkpoints of one run may hold, however long it runs.
inline constexpr std::size_t desktop_checkpoint_budget = std::size_t{32} << 20;
inline constexpr std::size_t page_checkpoint_budget = std::size_t{32} << 20;

// Births and deaths over a stretch of the run's frames, for the timeline.
struct TimelineBin {
    std::int32_t births = 0;
    std::int32_t deaths = 0;
};

class Moments;

// The timeline squeezed to `columns`: each column the births and deaths of the frames it covers,
// frames 1 to furthest() spread evenly (an empty column where there are fewer frames).
std::vector<TimelineBin> timeline_columns(const Moments& moments, int columns);
// The column of `frame` on such a timeline.
int timeline_column(const Moments& moments, int columns, std::int64_t frame);

class Moments {
  public:
    Moments(Model& model, std::size_t budget_bytes);
    ~Moments();
    Moments(const Moments&) = delete;
    Moments& operator=(const Moments&) = delete;

    // Begins the run of `seed` under `variant` on `context` (whose backend gives the waits of
    // the frames run by run_pass): the model reset, the generator seeded, the screen started,
    // the first contest seeded. Frame 0. The context must outlive the run; every checkpoint
    // is of this run, under its rules.
    void start(std::uint16_t seed, platform::Context& context,
               const rules& variant = faithful_rules);
    // One pass of the frame loop: a frame, or the survivor screen and the next contest's
    // seeding. True when the key test found a key waiting.
    bool run_pass();
    // To the end of `frame` (numbered from 1, as the lab numbers them; 0 is the run's start),
    // back or forward, the picture and the model as a run straight there leaves them. The
    // context's backend is not called. The inspected organism stays inspected if it is known
    // at that frame.
    void seek(std::int64_t frame);

    Model& model() { return model_; }
    const Model& model() const { return model_; }
    std::uint16_t seed() const { return seed_; }
    const rules& variant() const { return variant_; }
    std::int64_t frame() const { return model_.frame(); }
    // The latest frame this run has reached.
    std::int64_t furthest() const { return furthest_; }
    // The first frame of every contest reached, in order (1 for the first).
    std::span<const std::int64_t> contest_starts() const { return contest_starts_; }
    // The first frame of the contest that `frame` belongs to.
    std::int64_t contest_start_of(std::int64_t frame) const;

    // The births and deaths of frames 1 to furthest(), timeline_bin_frames() frames a bin:
    // at most max_timeline_bins, each bin covering twice as many frames when they are full.
    std::span<const TimelineBin> timeline() const { return timeline_; }
    std::int64_t timeline_bin_frames() const { return bin_frames_; }
    static constexpr std::size_t max_timeline_bins = 4096;

    std::size_t checkpoint_count() const { return checkpoints_.size(); }
    // What the checkpoints hold, shared parts counted once; at most the budget (the run's
    // start is always kept).
    std::size_t checkpoint_bytes() const { return bytes_; }
    // Frames between checkpoints: doubled whenever they would go over the budget.
    std::int64_t checkpoint_interval() const { return interval_; }
    std::int64_t first_checkpoint_interval() const { return first_interval; }

  private:
    struct Checkpoint;
    struct SeriesArchive;
    struct DeadArchive;

    void after_pass();
    void add_to_timeline();
    void take_checkpoint();
    void thin_checkpoints();
    void count_new_checkpoint(const Checkpoint& checkpoint, const Checkpoint* before);
    void count_bytes();
    std::size_t pool_and_list_bytes() const;
    void restore(const Checkpoint& checkpoint);
    void sweep_dead_pool();

    // The pooled life of a dead organism, by id; the pool must hold it.
    const lineage::Life& pooled(std::int64_t id) const;

    Model& model_;
    std::size_t budget_;
    platform::Context* context_ = nullptr;
    std::uint16_t seed_ = 0;
    rules variant_{};
    bool faithful_ = true; // variant_ is the program's rules: known once, not every frame
    // The run's table, as run_simulation would hold it.
    organism aaa_[max_slot_count] = {};
    kept_rows rows_; // taken afresh after a start or a restore, kept between passes otherwise
    std::vector<std::unique_ptr<Checkpoint>> checkpoints_; // by frame
    // The dead the checkpoints' models keep, once each: a life no longer changes once its
    // frame is over, and the same lines to founders are kept from checkpoint to checkpoint.
    // Found by open addressing, as the model finds its dead; in a deque, which grows without
    // copying what it holds, and a sweep packs it where it lies.
    std::deque<lineage::Life> dead_pool_;
    IdIndex dead_pool_index_;
    // A life that died by this frame and that the model still keeps is in the pool.
    std::int64_t pooled_through_ = -1;
    std::vector<std::uint8_t> picture_scratch_; // a picture coded, before its copy is kept
    // At first: a seek runs at most this many frames, a few milliseconds on a full table, and
    // flat out taking the checkpoints costs about a hundredth of the frames' time.
    static constexpr std::int64_t first_interval = 1024;
    std::int64_t interval_ = first_interval; // doubled when thinned: a power of two
    std::size_t bytes_ = 0;
    std::size_t held_bytes_ = 0;     // by the checkpoints, their shared parts once
    std::size_t series_counted_ = 0; // the latest series archive's storage as counted
    std::size_t dead_counted_ = 0;   // and the latest dead archive's
    std::int64_t furthest_ = 0;
    std::vector<std::int64_t> contest_starts_;
    std::vector<TimelineBin> timeline_;
    std::int64_t bin_frames_ = 1;
    std::int64_t last_contest_ = 0;
    std::int64_t last_births_ = 0;
    std::int64_t last_deaths_ = 0;
};

} // namespace explorer
