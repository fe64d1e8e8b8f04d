#include "explorer/moments.h"

#include "platform/backend.h"
#include "platform/generator.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace explorer {

namespace {

// The picture is mostly background: as runs of one colour, (colour, length - 1 in two bytes),
// a checkpoint holds a few kilobytes instead of 300.
constexpr std::size_t longest_run = 65536;

// How far ahead a walk over ids fetches their slots in an index: enough to cover a miss.
constexpr std::size_t fetch_ahead = 8;

// A word as loaded from memory, its first byte lowest.
std::uint64_t le64(std::uint64_t loaded) {
    if constexpr (std::endian::native == std::endian::big) {
        return __builtin_bswap64(loaded);
    }
    return loaded;
}

// How many pixels from `at` on, up to `most`, have the colour of the one at `at`: a word at a
// time, the first differing byte found from the lowest set bit of the difference, so that
// short runs cost little too.
std::size_t run_length(std::span<const std::uint8_t> pixels, std::size_t at, std::size_t most) {
    constexpr std::size_t word = sizeof(std::uint64_t);
    const std::uint64_t same = 0x0101010101010101ull * pixels[at];
    std::size_t length = 1;
#if defined(__SSE2__)
    // Sixteen bytes to a compare: a run of the usual fifty bytes takes a few.
    constexpr std::size_t block = 16;
    const __m128i colour = _mm_set1_epi8(static_cast<char>(pixels[at]));
    const auto equal_at = [&](std::size_t from) {
        const __m128i loaded =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels.data() + at + from));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(loaded, colour)));
    };
    while (length + 2 * block <= most && (equal_at(length) & equal_at(length + block)) == 0xFFFF) {
        length += 2 * block;
    }
    while (length + block <= most) {
        if (const unsigned differ = ~equal_at(length) & 0xFFFF; differ != 0) {
            return length + static_cast<std::size_t>(std::countr_zero(differ));
        }
        length += block;
    }
#endif
    // Long runs are the rule: four words compared at once while they are all one colour.
    while (length + 4 * word <= most) {
        std::uint64_t next[4];
        std::memcpy(next, pixels.data() + at + length, sizeof next);
        if (((next[0] ^ same) | (next[1] ^ same) | (next[2] ^ same) | (next[3] ^ same)) != 0) {
            break;
        }
        length += 4 * word;
    }
    while (length + word <= most) {
        std::uint64_t next;
        std::memcpy(&next, pixels.data() + at + length, word);
        if (const std::uint64_t differ = le64(next) ^ same; differ != 0) {
            return length + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
        }
        length += word;
    }
    while (length < most && pixels[at + length] == pixels[at]) {
        ++length;
    }
    return length;
}

std::vector<std::uint8_t> encode_picture(const platform::Screen& screen,
                                         std::vector<std::uint8_t>& scratch) {
    std::vector<std::uint8_t>& runs = scratch;
    runs.clear();
    const auto& pixels = screen.pixels;
    for (std::size_t i = 0; i < pixels.size();) {
        const std::size_t length = run_length(pixels, i, std::min(longest_run, pixels.size() - i));
        runs.push_back(pixels[i]);
        runs.push_back(static_cast<std::uint8_t>((length - 1) & 0xFF));
        runs.push_back(static_cast<std::uint8_t>((length - 1) >> 8));
        i += length;
    }
    // Copied out at its exact size: the scratch keeps its storage for the next picture.
    return std::vector<std::uint8_t>(runs.begin(), runs.end());
}

void decode_picture(std::span<const std::uint8_t> runs, platform::Screen& screen) {
    std::size_t at = 0;
    for (std::size_t i = 0; i + 2 < runs.size(); i += 3) {
        const std::size_t length = (std::size_t{runs[i + 1]} | std::size_t{runs[i + 2]} << 8) + 1;
        std::memset(screen.pixels.data() + at, runs[i], length);
        at += length;
    }
}

// The waits of frames run to reach a moment: none of them is shown, none waits. The survivor
// screen is told to the model, as the explorer's own backend tells it.
class SeekBackend final : public platform::Backend {
  public:
    explicit SeekBackend(Model& model) : model_(model) {}
    bool open_screen() override { return true; }
    void close_screen() override {}
    void wait(const platform::Screen&, bool, std::uint32_t) override {
        if (!model_.take_frame_ended()) {
            model_.survivor_screen_begins();
        }
    }
    bool key_waiting() override { return false; }
    std::int64_t seconds_now() override { return 0; }

  private:
    Model& model_;
};

std::size_t lives_bytes(std::size_t count) {
    return count * sizeof(lineage::Life);
}

} // namespace

// The kept samples of one contest while its stride stays the same: they only grow, so the
// checkpoints of that stretch share them, each knowing how many are its own.
struct Moments::SeriesArchive {
    std::int64_t contest = 0;
    std::int64_t stride = 1;
    std::vector<Sample> samples;
};

// The ids of the dead a model keeps while none are dropped (one of its dead epochs): they only
// grow, so the checkpoints of that stretch share them, each knowing how many are its own, and
// a checkpoint costs only the deaths since the one before.
struct Moments::DeadArchive {
    std::uint64_t epoch = 0;
    std::vector<std::int64_t> ids;
};

struct Moments::Checkpoint {
    std::int64_t frame = 0;
    organism table[max_slot_count] = {};
    std::uint32_t generator_state = 0;
    std::uint8_t current_color = 0;
    std::vector<std::uint8_t> picture;
    Model::Saved model;
    std::shared_ptr<DeadArchive> dead; // in the pool
    std::size_t dead_count = 0;
    std::shared_ptr<SeriesArchive> series;
    std::size_t series_count = 0;
    std::optional<Sample> latest; // the series' last sample when only the latest frame keeps it
    std::shared_ptr<const std::vector<lineage::Life>> survivor_line;
    std::size_t own_bytes = 0; // the shared parts left out
};

Moments::Moments(Model& model, std::size_t budget_bytes) : model_(model), budget_(budget_bytes) {}

Moments::~Moments() = default;

void Moments::start(std::uint16_t seed, platform::Context& context, const rules& variant) {
    context_ = &context;
    seed_ = seed;
    variant_ = variant;
    faithful_ = variant == faithful_rules;
    model_.reset(variant.slots);
    checkpoints_.clear();
    dead_pool_.clear();
    dead_pool_index_.clear();
    pooled_through_ = -1;
    interval_ = first_interval;
    bytes_ = 0;
    held_bytes_ = 0;
    furthest_ = 0;
    contest_starts_.clear();
    timeline_.clear();
    bin_frames_ = 1;
    last_contest_ = 0;
    last_births_ = 0;
    last_deaths_ = 0;
    std::fill(std::begin(aaa_), std::end(aaa_), organism{});
    rows_.current = false;
    platform::ContextBinding binding(context);
    begin_run(aaa_, model_.observer(), variant_);
    take_checkpoint();
}

bool Moments::run_pass() {
    bool key = false;
    {
        platform::ContextBinding binding(*context_);
        key = faithful_ ? run_frame(aaa_, model_.observer(), rows_)
                        : run_frame(aaa_, model_.observer(), variant_, rows_);
    }
    after_pass();
    return key;
}

void Moments::after_pass() {
    const std::int64_t frame = model_.frame();
    if (frame <= furthest_) {
        return;
    }
    furthest_ = frame;
    if (model_.lineage().contest_first_frame() == frame) {
        contest_starts_.push_back(frame);
    }
    add_to_timeline();
    if ((frame & (interval_ - 1)) == 0) { // a power of two: no division every frame
        take_checkpoint();
    }
}

void Moments::add_to_timeline() {
    const lineage::Tracker& lineage = model_.lineage();
    if (lineage.contest() != last_contest_) {
        last_contest_ = lineage.contest();
        last_births_ = 0;
        last_deaths_ = 0;
    }
    if (static_cast<std::int64_t>(timeline_.size()) * bin_frames_ < furthest_) {
        if (timeline_.size() == max_timeline_bins) {
            for (std::size_t i = 0; i < timeline_.size() / 2; ++i) {
                timeline_[i].births = timeline_[2 * i].births + timeline_[2 * i + 1].births;
                timeline_[i].deaths = timeline_[2 * i].deaths + timeline_[2 * i + 1].deaths;
            }
            timeline_.resize(timeline_.size() / 2);
            bin_frames_ *= 2;
        }
        if (static_cast<std::int64_t>(timeline_.size()) * bin_frames_ < furthest_) {
            timeline_.emplace_back();
        }
    }
    TimelineBin& bin = timeline_.back();
    bin.births += static_cast<std::int32_t>(lineage.births() - last_births_);
    bin.deaths += static_cast<std::int32_t>(lineage.deaths() - last_deaths_);
    last_births_ = lineage.births();
    last_deaths_ = lineage.deaths();
}

void Moments::take_checkpoint() {
    auto checkpoint = std::make_unique<Checkpoint>();
    checkpoint->frame = model_.frame();
    std::copy(std::begin(aaa_), std::end(aaa_), checkpoint->table);
    checkpoint->generator_state = context_->generator_state;
    checkpoint->current_color = context_->current_color;
    checkpoint->picture = encode_picture(context_->screen, picture_scratch_);
    checkpoint->model = model_.save();

    const Checkpoint* before = checkpoints_.empty() ? nullptr : checkpoints_.back().get();
    const std::span<const Model::KeptDead> dead = model_.dead_order();
    std::shared_ptr<DeadArchive> dead_archive = before != nullptr ? before->dead : nullptr;
    if (dead_archive == nullptr || dead_archive->epoch != model_.dead_epoch() ||
        dead_archive->ids.size() > dead.size()) {
        if (before != nullptr) {
            // The archive before is complete: its spare storage goes.
            std::vector<std::int64_t>& ids = before->dead->ids;
            const std::size_t spare = ids.capacity() - ids.size();
            ids.shrink_to_fit();
            held_bytes_ -= spare * sizeof(std::int64_t);
        }
        dead_archive = std::make_shared<DeadArchive>();
        dead_archive->epoch = model_.dead_epoch();
        dead_archive->ids.reserve(dead.size());
    }
    for (std::size_t i = dead_archive->ids.size(); i < dead.size(); ++i) {
        // Both indexes are bigger than the cache and each id lands anywhere in them: the slots
        // of the ids a few on are fetched while these are done.
        if (i + fetch_ahead < dead.size() && dead[i + fetch_ahead].died_frame > pooled_through_) {
            dead_pool_index_.prefetch(dead[i + fetch_ahead].id);
            model_.prefetch_kept_dead(dead[i + fetch_ahead].id);
        }
        // The model adds a life only when it dies and never again once dropped: one that died
        // by the last checkpoint and is still kept was kept then, so it is in the pool.
        if (dead[i].died_frame > pooled_through_) {
            if (!dead_pool_index_.insert(dead[i].id,
                                         static_cast<std::uint32_t>(dead_pool_.size()))) {
                dead_pool_.push_back(*model_.kept_dead(dead[i].id));
            }
        }
        dead_archive->ids.push_back(dead[i].id);
    }
    pooled_through_ = checkpoint->frame;
    checkpoint->dead = dead_archive;
    checkpoint->dead_count = dead.size();

    const std::span<const Sample> series = model_.series();
    const std::size_t kept = model_.series_kept();
    std::shared_ptr<SeriesArchive> archive = before != nullptr ? before->series : nullptr;
    const bool same_stretch =
        archive != nullptr && archive->contest == model_.contest() &&
        archive->stride == model_.series_stride() && archive->samples.size() <= kept &&
        (archive->samples.empty() ||
         archive->samples.back().frame == series[archive->samples.size() - 1].frame);
    if (!same_stretch) {
        archive = std::make_shared<SeriesArchive>();
        archive->contest = model_.contest();
        archive->stride = model_.series_stride();
    }
    archive->samples.insert(archive->samples.end(), series.begin() + archive->samples.size(),
                            series.begin() + kept);
    checkpoint->series = archive;
    checkpoint->series_count = kept;
    if (kept < series.size()) {
        checkpoint->latest = series.back();
    }
    if (before != nullptr && before->model.survivor_contest == model_.survivor_contest()) {
        checkpoint->survivor_line = before->survivor_line;
    } else {
        const std::span<const lineage::Life> line = model_.survivor_line();
        checkpoint->survivor_line =
            std::make_shared<const std::vector<lineage::Life>>(line.begin(), line.end());
    }

    const Model::Saved& saved = checkpoint->model;
    // Each block the allocator gives has a header.
    constexpr std::size_t blocks = 3;
    constexpr std::size_t block_header = 16;
    checkpoint->own_bytes = sizeof(Checkpoint) + checkpoint->picture.capacity() +
                            lives_bytes(saved.tracker.contest_lives().size()) +
                            blocks * block_header;
    count_new_checkpoint(*checkpoint, before);
    checkpoints_.push_back(std::move(checkpoint));
    bytes_ = held_bytes_ + pool_and_list_bytes();
    if (bytes_ > budget_) {
        thin_checkpoints();
    }
}

std::size_t Moments::pool_and_list_bytes() const {
    return checkpoints_.capacity() * sizeof(checkpoints_[0]) +
           dead_pool_.size() * sizeof(lineage::Life) + dead_pool_index_.bytes();
}

// Shared parts are shared by neighbours only, so each is counted at its first use; only the
// latest series and dead archives grow, so their growth is counted as it comes.
void Moments::count_new_checkpoint(const Checkpoint& checkpoint, const Checkpoint* before) {
    held_bytes_ += checkpoint.own_bytes;
    const std::size_t series = checkpoint.series->samples.capacity() * sizeof(Sample);
    if (before == nullptr || checkpoint.series != before->series) {
        held_bytes_ += sizeof(SeriesArchive) + series;
    } else {
        held_bytes_ += series - series_counted_;
    }
    series_counted_ = series;
    const std::size_t dead = checkpoint.dead->ids.capacity() * sizeof(std::int64_t);
    if (before == nullptr || checkpoint.dead != before->dead) {
        held_bytes_ += sizeof(DeadArchive) + dead;
    } else {
        held_bytes_ += dead - dead_counted_;
    }
    dead_counted_ = dead;
    if (before == nullptr || checkpoint.survivor_line != before->survivor_line) {
        held_bytes_ +=
            sizeof(*checkpoint.survivor_line) + lives_bytes(checkpoint.survivor_line->capacity());
    }
}

void Moments::count_bytes() {
    held_bytes_ = 0;
    const Checkpoint* before = nullptr;
    for (const auto& checkpoint : checkpoints_) {
        count_new_checkpoint(*checkpoint, before);
        before = checkpoint.get();
    }
    bytes_ = held_bytes_ + pool_and_list_bytes();
}

// Every other checkpoint goes, the run's start staying, until they fit: they stay evenly spaced
// however long the run.
void Moments::thin_checkpoints() {
    while (bytes_ > budget_ && checkpoints_.size() > 1) {
        interval_ *= 2;
        std::erase_if(checkpoints_, [this](const std::unique_ptr<Checkpoint>& checkpoint) {
            return checkpoint->frame % interval_ != 0;
        });
        sweep_dead_pool();
        count_bytes();
    }
}

// Only the dead of the checkpoints left stay in the pool, in the order they came. Thinning is
// rare (the interval doubles each time).
void Moments::sweep_dead_pool() {
    std::vector<std::uint8_t> used(dead_pool_.size(), 0);
    const DeadArchive* last = nullptr;
    for (const auto& checkpoint : checkpoints_) {
        if (checkpoint->dead.get() == last) {
            continue;
        }
        last = checkpoint->dead.get();
        const std::vector<std::int64_t>& ids = last->ids;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i + fetch_ahead < ids.size()) {
                dead_pool_index_.prefetch(ids[i + fetch_ahead]);
            }
            used[*dead_pool_index_.find(ids[i])] = 1;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < dead_pool_.size(); ++i) {
        if (used[i] != 0) {
            if (kept != i) {
                dead_pool_[kept] = dead_pool_[i];
            }
            ++kept;
        }
    }
    dead_pool_.resize(kept);
    dead_pool_index_ = IdIndex{};
    dead_pool_index_.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        if (i + fetch_ahead < kept) {
            dead_pool_index_.prefetch(dead_pool_[i + fetch_ahead].id);
        }
        dead_pool_index_.insert(dead_pool_[i].id, static_cast<std::uint32_t>(i));
    }
    // The last checkpoint may have gone: the next one looks up all its dead.
    pooled_through_ = -1;
}

const lineage::Life& Moments::pooled(std::int64_t id) const {
    return dead_pool_[*dead_pool_index_.find(id)];
}

void Moments::restore(const Checkpoint& checkpoint) {
    std::copy(std::begin(checkpoint.table), std::end(checkpoint.table), aaa_);
    rows_.current = false;
    context_->generator_state = checkpoint.generator_state;
    context_->current_color = checkpoint.current_color;
    decode_picture(checkpoint.picture, context_->screen);
    context_->screen_changed = true;
    std::vector<Sample> series(checkpoint.series->samples.begin(),
                               checkpoint.series->samples.begin() +
                                   static_cast<std::ptrdiff_t>(checkpoint.series_count));
    if (checkpoint.latest) {
        series.push_back(*checkpoint.latest);
    }
    std::vector<lineage::Life> dead;
    dead.reserve(checkpoint.dead_count);
    for (std::size_t i = 0; i < checkpoint.dead_count; ++i) {
        dead.push_back(pooled(checkpoint.dead->ids[i]));
    }
    model_.restore(checkpoint.model, aaa_, series, *checkpoint.survivor_line, dead);
    // What the model keeps now was not kept in the frames before this checkpoint's successors.
    pooled_through_ = -1;
}

std::int64_t Moments::contest_start_of(std::int64_t frame) const {
    const auto after = std::upper_bound(contest_starts_.begin(), contest_starts_.end(), frame);
    return after == contest_starts_.begin() ? 0 : *(after - 1);
}

void Moments::seek(std::int64_t frame) {
    frame = std::max<std::int64_t>(frame, 0);
    const std::int64_t inspected =
        model_.inspected() != nullptr ? model_.inspected()->id : lineage::no_id;
    // The latest checkpoint at or before the frame, unless the run is nearer already.
    const auto after =
        std::upper_bound(checkpoints_.begin(), checkpoints_.end(), frame,
                         [](std::int64_t wanted, const std::unique_ptr<Checkpoint>& c) {
                             return wanted < c->frame;
                         });
    const Checkpoint& nearest = **(after - 1);
    if (model_.frame() > frame || nearest.frame > model_.frame()) {
        restore(nearest);
    }
    model_.inspect_id(inspected);

    SeekBackend backend(model_);
    platform::Backend* const own_backend = context_->backend;
    context_->backend = &backend;
    // Pixels are drawn only from the last survivor screen before the frame, which clears the
    // picture; the frames before it change nothing else that is drawn.
    const std::int64_t drawn_from = contest_start_of(frame) - 1;
    const bool own_pixels = context_->draw_pixels;
    while (model_.frame() < frame) {
        context_->draw_pixels = own_pixels && model_.frame() >= drawn_from;
        run_pass();
    }
    context_->draw_pixels = own_pixels;
    context_->backend = own_backend;
    if (model_.inspected() == nullptr) {
        model_.inspect_id(inspected);
    }
}

std::vector<TimelineBin> timeline_columns(const Moments& moments, int columns) {
    std::vector<TimelineBin> out(static_cast<std::size_t>(std::max(columns, 0)));
    const std::int64_t furthest = moments.furthest();
    const auto bins = moments.timeline();
    const std::int64_t bin_frames = moments.timeline_bin_frames();
    for (int x = 0; x < columns && furthest > 0; ++x) {
        const std::int64_t first = x * furthest / columns + 1;
        const std::int64_t last = (x + 1) * furthest / columns;
        for (std::int64_t bin = (first - 1) / bin_frames;
             last >= first && bin <= (last - 1) / bin_frames &&
             bin < static_cast<std::int64_t>(bins.size());
             ++bin) {
            out[x].births += bins[bin].births;
            out[x].deaths += bins[bin].deaths;
        }
    }
    return out;
}

int timeline_column(const Moments& moments, int columns, std::int64_t frame) {
    const std::int64_t furthest = std::max<std::int64_t>(moments.furthest(), 1);
    const std::int64_t column = (std::max<std::int64_t>(frame, 1) - 1) * columns / furthest;
    return static_cast<int>(std::clamp<std::int64_t>(column, 0, columns - 1));
}

} // namespace explorer
