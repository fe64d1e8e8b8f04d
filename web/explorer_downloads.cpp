/*
 * Runs a seed again without a screen and turns that second run into CSV text, which is handed to
 * the page to save. The events file comes from driving the simulation here, with callbacks that
 * pass each birth, death and frame end to the lab's row writer. The contest series comes from a
 * whole study of the seed, whose rows are then filtered down to one contest. Both collect their
 * output in a memory-backed stream, which has to be closed before its text is read.
 */
#include "web/explorer_downloads.h"

#include "variant/rule_table.h"

#include "explorer/commands.h"

#include "lab/csv_tables.h"
#include "lab/event_rows.h"
#include "lab/study_run.h"
#include "lineage/lineage.h"
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace explorer_page {

namespace {

// The page side lives in explorer_downloads.js (Module.explorerDownloads).
// clang-format off
EM_JS(void, js_offer_file, (const char* name, const char* data, int length), {
    Module.explorerDownloads.save(UTF8ToString(name), HEAPU8.slice(data, data + length));
});
// clang-format on

void offer(const std::string& name, const std::string& text) {
    // The page's slice copies the bytes out of the heap, so the strings need to live only until
    // this call returns.
    js_offer_file(name.c_str(), text.data(), static_cast<int>(text.size()));
}

// Named as a saved picture is, by the seed and the frame.
std::string file_name(std::uint16_t seed, std::int64_t frames, const std::string& what,
                      const rules& variant) {
    // The false stands where a saved picture says whether the survivor screen is up, so these
    // names never depend on that screen.
    return explorer::picture_stem(seed, frames, false, variant) + "-" + what + ".csv";
}

// A text file in memory, for the lab's writers, which write to a FILE*.
class MemoryFile {
  public:
    // The stream keeps the addresses of data_ and size_ and writes to them when flushed or closed,
    // which is why the object must not be copied. If opening fails the stream is null, and callers
    // test for that first.
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryFile() {
        close();
        // The buffer is the caller's to free, but only after the stream that may still write to it
        // has been closed.
        std::free(data_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::FILE* stream() const { return file_; }
    // Everything written, once; the stream is closed.
    std::string take() {
        // Closing flushes what is still buffered and brings data_ and size_ up to date.
        close();
        return data_ != nullptr ? std::string(data_, size_) : std::string();
    }

  private:
    void close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    // Declared after data_ and size_ so that their initializers run before open_memstream stores
    // into them.
    std::FILE* file_ = nullptr;
};

// Reaches the callbacks through the observer's user pointer. It owns nothing: the backend and rows
// are locals of events_csv that outlive the run.
struct EventRun {
    platform::HeadlessBackend* backend = nullptr;
    lab::EventRows* rows = nullptr;
    std::int64_t frames_wanted = 0;
    std::int64_t frame = 0;
};

void on_contest_seeded(void* user, const organism*) {
    static_cast<EventRun*>(user)->rows->contest_seeded();
}

void on_born(void* user, std::int16_t k, std::int16_t, std::int16_t, const organism&) {
    static_cast<EventRun*>(user)->rows->born(k);
}

void on_died(void* user, std::int16_t slot, std::int16_t) {
    static_cast<EventRun*>(user)->rows->died(slot);
}

// The run ends at the key test of the last frame wanted, as the lab's does.
void on_frame_done(void* user, const organism*) {
    auto& run = *static_cast<EventRun*>(user);
    run.rows->frame_done();
    // With 120 frames wanted, the key is pressed when the count reaches 120, after that frame's
    // rows are done. The equality makes it press just once.
    if (++run.frame == run.frames_wanted) {
        run.backend->press_key();
    }
}

} // namespace

std::string events_csv(std::uint16_t seed, std::int64_t frames, const rules& variant) {
    MemoryFile file;
    if (file.stream() == nullptr) {
        return {};
    }
    if (variant != faithful_rules) {
        std::fprintf(file.stream(), "# rules: %s\n", variant::describe_rules(variant).c_str());
    }
    lab::write_header(file.stream(), lab::events_header);
    // The count in on_frame_done starts at 1, so it would never equal a smaller target and no key
    // would end the run. Such a request gets the header alone.
    if (frames < 1) {
        return file.take();
    }
    platform::HeadlessBackend backend(seed);
    auto context = std::make_unique<platform::Context>();
    context->backend = &backend;
    // The rows need the simulation's state only, as a study's run does.
    context->draw_pixels = false;
    lineage::Tracker tracker(false, variant.slots);
    lab::EventRows rows(file.stream(), tracker);
    EventRun run{&backend, &rows, frames, 0};
    simulation_observer observer;
    observer.user = &run;
    observer.contest_seeded = on_contest_seeded;
    observer.born = on_born;
    observer.died = on_died;
    observer.frame_done = on_frame_done;
    // The simulation is given the tracker's observer, which wraps ours, so the tracker that the
    // rows read follows the same run.
    const simulation_observer chained = tracker.observer(&observer);
    {
        platform::ContextBinding binding(*context);
        run_simulation(&chained, variant);
    }
    return file.take();
}

std::string contest_series_csv(std::uint16_t seed, std::int64_t frames, std::int64_t contest,
                               const rules& variant) {
    MemoryFile rows;
    if (rows.stream() == nullptr) {
        return {};
    }
    // Below one frame there is nothing to study, and the result is just the header.
    if (frames >= 1) {
        lab::SeedRequest request;
        request.seed = seed;
        request.frames = frames;
        request.frame_rows = rows.stream();
        request.variant = variant;
        lab::StudySignals signals;
        lab::study_seed(request, signals);
    }
    const std::string all = rows.take();
    // Each row begins "seed,frame,contest,".
    std::string series = std::string(lab::frames_header) + "\n";
    const std::string contest_text = std::to_string(contest);
    for (std::size_t start = 0; start < all.size();) {
        // The end includes the newline, so kept rows are copied whole; a last row without one runs
        // to the end of the text.
        std::size_t end = all.find('\n', start);
        end = end == std::string::npos ? all.size() : end + 1;
        const std::string_view line(all.data() + start, end - start);
        const std::size_t second = line.find(',', line.find(',') + 1);
        const std::size_t third = line.find(',', second + 1);
        // In "5,120,3,..." the second and third commas are at 5 and 7, so the field is the one
        // character at 6, "3". Comparing the whole field keeps contest 1 from matching 12.
        if (line.substr(second + 1, third - second - 1) == contest_text) {
            series += line;
        }
        start = end;
    }
    return series;
}

void offer_events(std::uint16_t seed, std::int64_t frames, const rules& variant) {
    offer(file_name(seed, frames, "events", variant), events_csv(seed, frames, variant));
}

void offer_series(std::uint16_t seed, std::int64_t frames, std::int64_t contest,
                  const rules& variant) {
    // Contest 3 gives a name ending in "-contest3-series.csv", so series of different contests at
    // the same frame do not share a name.
    offer(file_name(seed, frames, "contest" + std::to_string(contest) + "-series", variant),
          contest_series_csv(seed, frames, contest, variant));
}

} // namespace explorer_page
