// The lab's runs and studies for Python: the same code paths as organisms-lab, writing into
// memory instead of files, with the interpreter free while they run.
#include "lab/command_line.h"
#include "lab/csv_tables.h"
#include "lab/file_digest.h"
#include "lab/output_file.h"
#include "lab/run_command.h"
#include "lab/study_command.h"
#include "lab/study_json.h"
#include "lab/study_summary.h"
#include "lab/study_totals.h"
#include "organism/organism.h"
#include "organism/rules.h"
#include "organism/traits.h"
#include "platform/screen.h"
#include "variant/rule_table.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

// How often a run or a study that holds no lock on the interpreter looks for Ctrl-C.
constexpr auto interrupt_interval = std::chrono::milliseconds(100);

// A stream the lab writes into as into a file, growing in memory.
class MemoryStream {
  public:
    MemoryStream() : stream_(open_memstream(&data_, &size_)) {
        if (stream_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~MemoryStream() {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* stream() const { return stream_; }
    // Everything written, as Python bytes; the stream is closed.
    py::bytes take() {
        const bool failed = std::fclose(stream_) != 0;
        stream_ = nullptr;
        if (failed) {
            throw std::bad_alloc();
        }
        return py::bytes(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_ = nullptr;
};

// Looks for a pending Ctrl-C (and an exception sent to this thread) at most every 100 ms, from
// a thread that does not hold the interpreter's lock, taking it for the look. Once one is found,
// it stays pending in the thread's state for the caller to raise.
class InterruptCheck {
  public:
    InterruptCheck() : poll_(py::module_::import("organisms._poll").attr("poll")) {}

    bool requested() {
        if (interrupted_) {
            return true;
        }
        const auto now = Clock::now();
        if (now - last_ < interrupt_interval) {
            return false;
        }
        last_ = now;
        py::gil_scoped_acquire gil;
        // Signals reach only the main thread; an exception sent to another thread with
        // PyThreadState_SetAsyncExc arrives when that thread next runs Python code.
        if (PyErr_CheckSignals() != 0) {
            interrupted_ = true;
        } else if (PyObject* result = PyObject_CallNoArgs(poll_.ptr()); result == nullptr) {
            interrupted_ = true;
        } else {
            Py_DECREF(result);
        }
        return interrupted_;
    }
    // Raises what interrupted the work; call with the interpreter's lock held.
    [[noreturn]] void raise() const { throw py::error_already_set(); }

  private:
    py::object poll_;
    Clock::time_point last_ = Clock::now();
    bool interrupted_ = false;
};

// A file that could not be written is an OSError, as Python's own file functions raise.
[[noreturn]] void raise_os_error(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// The variant that "NAME=VALUE" settings name, read by the lab's own rule table; an unknown rule
// or a value outside its range is a ValueError with the lab's one-line message.
rules variant_of(const std::vector<std::string>& settings) {
    rules variant{};
    for (const std::string& setting : settings) {
        if (const std::string problem = variant::set_rule(variant, setting); !problem.empty()) {
            throw py::value_error("rules: " + problem);
        }
    }
    if (const std::string problem = variant::check_rules(variant); !problem.empty()) {
        throw py::value_error("rules: " + problem);
    }
    return variant;
}

void check_seed_and_frames(std::int64_t seed, std::int64_t frames) {
    if (seed < 0 || seed > 65535) {
        throw py::value_error("seed: " + std::to_string(seed) + " is outside 0 to 65535");
    }
    if (frames < 1 || frames > lab::max_frames) {
        throw py::value_error("frames: " + std::to_string(frames) + " is outside 1 to " +
                              std::to_string(lab::max_frames));
    }
}

lab::RunOptions run_options(std::int64_t seed, std::int64_t frames, const rules& variant) {
    lab::RunOptions options;
    options.seed = static_cast<std::uint16_t>(seed);
    options.frames = frames;
    options.variant = variant;
    return options;
}

py::array_t<std::uint8_t> picture_array(const platform::Screen& screen) {
    py::array_t<std::uint8_t> picture({platform::screen_height, platform::screen_width});
    std::copy(screen.pixels.begin(), screen.pixels.end(), picture.mutable_data());
    return picture;
}

// One run as `organisms-lab run` makes it: the table and events as the lab's CSV text, the
// final picture, and the PNG written as the lab writes --png (all or nothing).
py::dict run(std::int64_t seed, std::int64_t frames, bool table, bool events,
             std::optional<std::string> png_path, const std::vector<std::string>& rules) {
    check_seed_and_frames(seed, frames);
    lab::RunOptions options = run_options(seed, frames, variant_of(rules));
    options.png_path = png_path;
    std::optional<MemoryStream> table_text;
    std::optional<MemoryStream> events_text;
    lab::RunStreams streams;
    if (table) {
        streams.table = table_text.emplace().stream();
    }
    if (events) {
        streams.events = events_text.emplace().stream();
    }
    lab::OutputSet outputs;
    if (png_path) {
        if (std::string error = outputs.open(*png_path, streams.png); !error.empty()) {
            raise_os_error(error);
        }
    }
    const auto picture = std::make_unique<platform::Screen>();
    InterruptCheck interrupt;
    lab::RunEnd end = lab::RunEnd::complete;
    {
        py::gil_scoped_release released;
        end = lab::run_into(
            options, streams, [&] { return interrupt.requested(); }, false, picture.get());
    }
    if (end == lab::RunEnd::stopped) {
        interrupt.raise(); // the set drops the PNG's temporary file
    }
    std::string error = end == lab::RunEnd::png_failed ? "cannot write " + *png_path : "";
    if (error.empty()) {
        error = outputs.commit();
    }
    if (!error.empty()) {
        raise_os_error(outputs.write_failed() ? outputs.write_error() : error);
    }
    py::dict result;
    result["picture"] = picture_array(*picture);
    result["table"] = table_text ? py::object(table_text->take()) : py::none();
    result["events"] = events_text ? py::object(events_text->take()) : py::none();
    return result;
}

// The call log of a run, a line at a time: the run goes on in a thread of its own, a bounded
// way ahead of the reader, so that a long run's log never has to fit in memory. Dropping the
// reader ends the run at the next frame.
class LogLines {
  public:
    LogLines(std::int64_t seed, std::int64_t frames, const std::vector<std::string>& rules) {
        check_seed_and_frames(seed, frames);
        const lab::RunOptions options = run_options(seed, frames, variant_of(rules));
        cookie_io_functions_t functions{};
        functions.write = &LogLines::write;
        stream_ = fopencookie(this, "w", functions);
        if (stream_ == nullptr) {
            throw std::bad_alloc();
        }
        std::setvbuf(stream_, nullptr, _IOFBF, chunk_bytes);
        producer_ = std::thread([this, options] {
            lab::RunStreams streams;
            streams.log = stream_;
            lab::run_into(
                options, streams, [this] { return gone(); }, false);
            std::fclose(stream_); // hands over the last buffered lines
            std::lock_guard lock(mutex_);
            finished_ = true;
            ready_.notify_all();
        });
    }
    ~LogLines() { close(); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The next line, without its line end; StopIteration after the last.
    std::string next() {
        for (;;) {
            const std::size_t end = pending_.find('\n', position_);
            if (end != std::string::npos) {
                std::string line = pending_.substr(position_, end - position_);
                position_ = end + 1;
                return line;
            }
            pending_.erase(0, position_);
            position_ = 0;
            if (!take_chunk()) {
                throw py::stop_iteration();
            }
        }
    }

    // Ends the run early, if it is still going; the reader then finds no more lines.
    void close() {
        if (!producer_.joinable()) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            gone_ = true;
            room_.notify_all();
        }
        py::gil_scoped_release released;
        producer_.join();
    }

  private:
    static constexpr std::size_t chunk_bytes = 64 * 1024;
    static constexpr std::size_t chunks_ahead = 16;

    static ssize_t write(void* cookie, const char* data, std::size_t size) {
        auto& self = *static_cast<LogLines*>(cookie);
        std::unique_lock lock(self.mutex_);
        self.room_.wait(lock, [&] { return self.gone_ || self.chunks_.size() < chunks_ahead; });
        if (!self.gone_) {
            self.chunks_.emplace_back(data, size);
            self.ready_.notify_one();
        }
        return static_cast<ssize_t>(size); // a reader gone takes the rest unread
    }

    bool gone() {
        std::lock_guard lock(mutex_);
        return gone_;
    }

    // Appends the next chunk the run wrote to pending_, waiting for it with the interpreter
    // free; false at the end of the log. The lock on the chunks is never held while waiting
    // for the interpreter, which close() may hold while it takes that lock.
    bool take_chunk() {
        InterruptCheck interrupt;
        std::optional<std::string> chunk;
        bool finished = false;
        {
            py::gil_scoped_release released;
            std::unique_lock lock(mutex_);
            for (;;) {
                if (!chunks_.empty()) {
                    chunk = std::move(chunks_.front());
                    chunks_.pop_front();
                    room_.notify_one();
                    break;
                }
                if (finished_) {
                    finished = true;
                    break;
                }
                ready_.wait_for(lock, interrupt_interval);
                lock.unlock();
                const bool stop = interrupt.requested();
                lock.lock();
                if (stop) {
                    break;
                }
            }
        }
        if (chunk) {
            pending_ += *chunk;
            return true;
        }
        if (finished) {
            return false;
        }
        interrupt.raise();
    }

    std::FILE* stream_ = nullptr;
    std::thread producer_;
    std::mutex mutex_;
    std::condition_variable ready_; // a chunk arrived, or the run finished
    std::condition_variable room_;  // a chunk was taken, or the reader went
    std::deque<std::string> chunks_;
    bool finished_ = false;
    bool gone_ = false;
    std::string pending_;
    std::size_t position_ = 0;
};

// A study as `organisms-lab study` makes it: contests.csv's text and summary.json's.
py::tuple study(std::int64_t first_seed, std::int64_t last_seed, std::int64_t frames,
                std::optional<std::int64_t> jobs, const std::vector<std::string>& rules) {
    check_seed_and_frames(first_seed, frames);
    check_seed_and_frames(last_seed, frames);
    if (last_seed < first_seed) {
        throw py::value_error("seeds: the range is empty");
    }
    const ::rules variant = variant_of(rules);
    lab::StudyOptions options;
    options.variant = variant;
    options.first_seed = static_cast<std::uint16_t>(first_seed);
    options.last_seed = static_cast<std::uint16_t>(last_seed);
    options.frames = frames;
    if (jobs && (*jobs < 1 || *jobs > 4096)) {
        throw py::value_error("jobs: " + std::to_string(*jobs) + " is outside 1 to 4096");
    }
    // The lab's default: as many as the hardware runs at once (the study takes no more).
    options.jobs = jobs ? static_cast<int>(*jobs)
                        : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    MemoryStream contests;
    // Digested as the lab digests its file, for summary.json's manifest.
    lab::DigestingStream digested_contests(contests.stream());
    if (digested_contests.stream() == nullptr) {
        throw std::bad_alloc();
    }
    lab::write_header(digested_contests.stream(), lab::contests_header);
    InterruptCheck interrupt;
    lab::StudyGathering gathering;
    gathering.contests = digested_contests.stream();
    gathering.stop = [&interrupt] { return interrupt.requested(); };
    gathering.progress = false;
    lab::StudyTotals totals;
    lab::ChartData charts;
    std::string error;
    bool complete = false;
    {
        py::gil_scoped_release released;
        complete = lab::run_study(options, gathering, totals, charts, error);
    }
    if (!complete) {
        if (error.empty()) {
            interrupt.raise();
        }
        throw std::runtime_error(error);
    }
    lab::StudyRecord record = lab::study_record(options, totals, charts);
    // The files the lab writes for this study, so that the summary is its summary.json.
    record.manifest = {{"contests.csv", digested_contests.digest()},
                       {"summary.txt", lab::digest_of_text(lab::summary_text(totals))}};
    const std::string summary = lab::summary_json(record);
    return py::make_tuple(contests.take(), py::str(summary));
}

} // namespace

PYBIND11_MODULE(_organisms, module) {
    module.doc() = "The organisms simulation's runs and studies; use the organisms package.";
    module.def("run", &run, py::arg("seed"), py::arg("frames"), py::arg("table"), py::arg("events"),
               py::arg("png"), py::arg("rules"));
    module.def("study", &study, py::arg("first_seed"), py::arg("last_seed"), py::arg("frames"),
               py::arg("jobs"), py::arg("rules"));
    py::class_<LogLines>(module, "LogLines")
        .def(py::init<std::int64_t, std::int64_t, const std::vector<std::string>&>(),
             py::arg("seed"), py::arg("frames"), py::arg("rules"))
        .def("__iter__", [](LogLines& self) -> LogLines& { return self; })
        .def("__next__", &LogLines::next)
        .def("close", &LogLines::close);

    module.attr("version") = lab::program_version();
    module.attr("max_frames") = lab::max_frames;
    module.attr("width") = platform::screen_width;
    module.attr("height") = platform::screen_height;
    py::list palette;
    for (const platform::Rgb& colour : platform::palette) {
        palette.append(py::make_tuple(colour.red, colour.green, colour.blue));
    }
    module.attr("palette") = palette;
    // Each trait as the program describes it, and what it adds, read from a record that
    // carries it alone.
    py::list traits;
    for (int h = 0; h < trait_count; ++h) {
        const trait_description& trait = trait_descriptions[h];
        organism carrier{};
        carrier.trait[h] = 1;
        traits.append(py::make_tuple(h, trait.mark, trait.name, trait.effect, trait.in_numbers,
                                     trait.color, trait.chart_color, carrier.kidbonus(),
                                     carrier.killbonus()));
    }
    module.attr("traits") = traits;
}
