/*
 * Checks that a frame reached by seeking, stepping or changing speed is the same moment that a
 * straight run shows there. A reference run comes first: it keeps a hash of the picture and of the
 * model after each frame, and reads the organisms' lives back from event rows in a temporary file.
 * Scripted views then drive a session in virtual time and compare the frames they are held on with
 * that reference. The last test instead compares the dead kept after jumps with those kept by a
 * run that only moves forward.
 */
#include "explorer/moments.h"
#include "explorer/session.h"

#include "lab/event_rows.h"
#include "platform/context.h"
#include "platform/headless_backend.h"
#include "sim/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The multiplication wraps modulo 2^64, and the result depends on the order of the values, so two
// hashes can be compared only if both were fed in the same order.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * 1099511628211ull;
}

std::uint64_t screen_hash(const platform::Screen& screen) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < screen.pixels.size(); i += 8) {
        std::uint64_t word;
        // Copying into the word avoids a misaligned read. The step equals the word's size, so the
        // pixel data must come in multiples of eight. The word's value depends on the machine's
        // byte order, which does no harm as hashes are compared only within one process.
        std::memcpy(&word, screen.pixels.data() + i, sizeof word);
        hash = mix(hash, word);
    }
    return hash;
}

// The charts' samples and the survivor's line: what the model adds to the lineage.
std::uint64_t model_hash(const explorer::Model& model) {
    std::uint64_t hash = mix(1469598103934665603ull, model.series().size());
    for (const explorer::Sample& sample : model.series()) {
        // Births and deaths share one value: 2 births and 5 deaths give 2 * 977 + 5 = 1959, while
        // 1 birth and 5 deaths give 982.
        hash =
            mix(mix(mix(hash, sample.frame), sample.living), sample.births * 977 + sample.deaths);
        for (std::int16_t carriers : sample.carriers) {
            hash = mix(hash, carriers);
        }
    }
    hash = mix(hash, model.survivor_contest());
    for (const lineage::Life& life : model.survivor_line()) {
        hash = mix(hash, life.id);
    }
    return hash;
}

// One organism as the lab's events tell it.
struct EventLife {
    // The order of these fields matters, because read_events fills them by position. A died of 0
    // stands for no death recorded, which works because frames are counted from 1.
    std::int64_t contest = 0, born = 0, died = 0, killer = lineage::no_id;
    std::int64_t parent_a = lineage::no_id, parent_b = lineage::no_id;
    std::int64_t generation = 0, founder = 0, slot = 0;
};

// The run as the lab makes it, with the lab's own events rows (`run --events`), the picture
// after every frame, and a model run straight through beside it.
struct Reference {
    std::uint16_t seed;
    std::int64_t frames;
    std::vector<std::uint64_t> picture_after; // [frame - 1]
    std::vector<std::uint64_t> model_after;   // [frame - 1]
    std::map<std::int64_t, EventLife> lives;  // by id
    std::vector<std::int64_t> contest_first;  // [contest - 1]

    // The rows have to be written in full before they are read back, and both steps use the one
    // stream; closing it also removes the temporary file. record reads seed and frames, so they
    // are set before the body runs.
    Reference(std::uint16_t seed_, std::int64_t frames_) : seed(seed_), frames(frames_) {
        std::FILE* file = std::tmpfile();
        record(file);
        read_events(file);
        std::fclose(file);
    }

    void record(std::FILE* file) {
        // Members are built in the order they are declared, so the tracker must stay above the
        // rows, whose constructor takes it. The hooks below capture nothing, as plain function
        // pointers require, and find this object through user.
        struct Run {
            Reference* reference;
            platform::HeadlessBackend backend;
            explorer::Model model;
            lineage::Tracker tracker{false};
            lab::EventRows rows;
            simulation_observer own{};
            simulation_observer chained{};
            Run(Reference* r, std::FILE* f) : reference(r), backend(r->seed), rows(f, tracker) {}
        } run(this, file);
        run.own.user = &run;
        run.own.contest_seeded = [](void* user, const organism* aaa) {
            auto& r = *static_cast<Run*>(user);
            r.rows.contest_seeded();
            r.model.observer()->contest_seeded(r.model.observer()->user, aaa);
        };
        run.own.born = [](void* user, std::int16_t k, std::int16_t i, std::int16_t j,
                          const organism& child) {
            auto& r = *static_cast<Run*>(user);
            // The rows are told the slot alone, so what else they write about the child has to
            // come from the tracker they were built with. That is why the tracker's observer is
            // the one given to the simulation, with these hooks chained to it.
            r.rows.born(k);
            r.model.observer()->born(r.model.observer()->user, k, i, j, child);
        };
        run.own.died = [](void* user, std::int16_t slot, std::int16_t killer) {
            auto& r = *static_cast<Run*>(user);
            r.rows.died(slot);
            r.model.observer()->died(r.model.observer()->user, slot, killer);
        };
        run.own.frame_done = [](void* user, const organism* aaa) {
            auto& r = *static_cast<Run*>(user);
            r.rows.frame_done();
            r.model.observer()->frame_done(r.model.observer()->user, aaa);
            // Both hashes are taken after the model has been told of the frame; taken earlier, the
            // model's would be one frame late. One push per frame puts frame n at index n - 1 in
            // both vectors.
            r.reference->picture_after.push_back(screen_hash(platform::current_context().screen));
            r.reference->model_after.push_back(model_hash(r.model));
            if (static_cast<std::int64_t>(r.reference->picture_after.size()) ==
                r.reference->frames) {
                r.backend.press_key();
            }
        };
        // The survivor screen's wait tells the model, as the explorer's backends do.
        struct SurvivorBackend final : platform::Backend {
            Run& run;
            explicit SurvivorBackend(Run& r) : run(r) {}
            bool open_screen() override { return true; }
            void close_screen() override {}
            void wait(const platform::Screen& s, bool c, std::uint32_t ms) override {
                // A wait that does not follow a finished frame is taken for the survivor screen's.
                // Without this call the model would lack the survivor's line, which is part of its
                // hash.
                if (!run.model.take_frame_ended()) {
                    run.model.survivor_screen_begins();
                }
                run.backend.wait(s, c, ms);
            }
            bool key_waiting() override { return run.backend.key_waiting(); }
            std::int64_t seconds_now() override { return run.backend.seconds_now(); }
        } backend(run);
        run.chained = run.tracker.observer(&run.own);
        platform::Context context;
        context.backend = &backend;
        // The frame hook hashes the screen of the current context, so the binding must be in place
        // before the simulation starts and last until it returns.
        platform::ContextBinding binding(context);
        run_simulation(&run.chained);
    }

    void read_events(std::FILE* file) {
        // The stream was last written to; C requires a reposition such as this before reading from
        // it.
        std::rewind(file);
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            // Only the heading starts with this word, as the other rows start with the contest's
            // number.
            if (std::strncmp(line, "contest", 7) == 0) {
                continue;
            }
            // Starts with one empty field and adds another at each comma, so an empty column keeps
            // its place: "5,,7" gives "5", "" and "7", and the column numbers below stay right.
            std::vector<std::string> fields(1);
            for (const char* c = line; *c != '\0' && *c != '\n'; ++c) {
                if (*c == ',') {
                    fields.emplace_back();
                } else {
                    fields.back() += *c;
                }
            }
            // An empty column, such as the parent of a founder or a killer that does not exist,
            // reads as no_id.
            const auto number = [&](std::size_t i) {
                return fields[i].empty() ? lineage::no_id
                                         : std::strtoll(fields[i].c_str(), nullptr, 10);
            };
            // Finds the life by its id or makes a new one, so that a death row completes the entry
            // its birth row made.
            EventLife& life = lives[number(3)];
            const std::string& event = fields[2];
            if (event == "death") {
                life.died = number(1);
                life.killer = number(7);
                continue;
            }
            // By position: contest, born, died, killer, both parents, generation, founder, slot.
            // Column 1 is the row's frame, here that of the birth and in a death row that of the
            // death.
            life = EventLife{number(0), number(1), 0,         lineage::no_id, number(5),
                             number(6), number(8), number(9), number(4)};
            // A contest has several founders, but only the first adds a start: in contest 1 the
            // size is 0, then 1, and 1 < 1 fails for the rest.
            if (event == "founder" &&
                contest_first.size() < static_cast<std::size_t>(life.contest)) {
                contest_first.push_back(life.born);
            }
        }
    }

    // Counts the contests begun by this frame. With starts at 1 and 700, frame 699 gives 1 and
    // frame 700 gives 2; a frame before the first start gives 0.
    std::int64_t contest_of(std::int64_t frame) const {
        std::int64_t contest = 0;
        while (contest < static_cast<std::int64_t>(contest_first.size()) &&
               contest_first[contest] <= frame) {
            ++contest;
        }
        return contest;
    }
};

// The model, picture and lineage at `frame` against the lab's picture and events there.
void expect_moment(const explorer::Model& model, const Reference& reference, std::int64_t frame,
                   const platform::Screen& screen) {
    // A failed ASSERT leaves this function only, and its caller carries on, so a test that wants
    // to stop must ask HasFatalFailure. Frame 0 comes before the first recorded picture, so
    // nothing more can be compared there.
    ASSERT_EQ(model.frame(), frame);
    if (frame == 0) {
        return;
    }
    ASSERT_EQ(screen_hash(screen), reference.picture_after[frame - 1]) << "frame " << frame;
    ASSERT_EQ(model_hash(model), reference.model_after[frame - 1]) << "frame " << frame;
    const std::int64_t contest = reference.contest_of(frame);
    ASSERT_EQ(model.contest(), contest) << "frame " << frame;
    std::set<std::int64_t> living_by_events;
    std::int64_t births = 0;
    std::int64_t deaths = 0;
    std::map<std::int64_t, std::int32_t> children;
    for (const auto& [id, life] : reference.lives) {
        // The events cover the whole run, so lives of other contests and later births are left out
        // to get the state at this frame.
        if (life.contest != contest || life.born > frame) {
            continue;
        }
        births += life.generation > 0 ? 1 : 0;
        // A death counts from its own frame on: an organism that died in frame 120 is living at
        // 119 and dead at 120.
        deaths += life.died != 0 && life.died <= frame ? 1 : 0;
        if (life.died == 0 || life.died > frame) {
            living_by_events.insert(id);
        }
        // Founders have no parents and add to the entry for no_id, which is not looked up below.
        for (std::int64_t parent : {life.parent_a, life.parent_b}) {
            ++children[parent];
        }
    }
    EXPECT_EQ(model.lineage().births(), births) << "frame " << frame;
    EXPECT_EQ(model.lineage().deaths(), deaths) << "frame " << frame;
    std::set<std::int64_t> living;
    for (std::int16_t slot = 0; slot < slot_count; ++slot) {
        const lineage::Life* life = model.lineage().living_in(slot);
        if (life == nullptr) {
            continue;
        }
        living.insert(life->id);
        const EventLife& told = reference.lives.at(life->id);
        EXPECT_EQ(life->born_frame, told.born) << "frame " << frame << " id " << life->id;
        EXPECT_EQ(life->parent_a, told.parent_a);
        EXPECT_EQ(life->parent_b, told.parent_b);
        EXPECT_EQ(life->generation, told.generation);
        EXPECT_EQ(life->founder, told.founder);
        EXPECT_EQ(life->slot, told.slot);
        EXPECT_EQ(life->children, children[life->id]) << "frame " << frame << " id " << life->id;
    }
    EXPECT_EQ(living, living_by_events) << "frame " << frame;
    if (const lineage::Life* inspected = model.inspected(); inspected != nullptr) {
        const EventLife& told = reference.lives.at(inspected->id);
        EXPECT_EQ(inspected->born_frame, told.born);
        // The inspected organism may be dead already or die later. A death in frame 500 must not
        // show at frame 300, where the expected values are 0 and no_id.
        EXPECT_EQ(inspected->died_frame, told.died <= frame ? told.died : 0) << "frame " << frame;
        EXPECT_EQ(inspected->killer, told.died <= frame ? told.killer : lineage::no_id);
    }
}

// A user with a virtual clock who seeks back and forward, steps, steps back, goes to the
// contest's first frame, changes speed, inspects and skips contests, in a random order; every
// frame held is checked against the lab's.
class Seeker final : public explorer::View {
  public:
    Seeker(explorer::Moments& moments, explorer::Pacing& pacing, const Reference& reference,
           std::uint32_t seed, int commands)
        : moments_(moments), pacing_(pacing), reference_(reference), random_(seed),
          commands_left_(commands) {}

    void present(const platform::Screen&) override {}

    bool handle_input(double timeout_ms) override {
        // Compares only when the session holds on a frame, and once for each arrival there, since
        // input may be asked for many times during one hold.
        if (pacing_.holding() && pacing_.hold_kind() == explorer::HoldKind::frame &&
            moments_.frame() != checked_frame_) {
            checked_frame_ = moments_.frame();
            if (checked_frame_ <= reference_.frames) {
                expect_moment(moments_.model(), reference_, checked_frame_,
                              platform::current_context().screen);
                ++checked;
                // Set when the last command was a seek; it shows that the session stopped at the
                // frame asked for, not merely at a consistent one.
                if (expected_frame_ >= 0) {
                    EXPECT_EQ(checked_frame_, expected_frame_);
                }
            }
            expected_frame_ = -1;
        }
        // The virtual clock jumps over the wait instead of sleeping. A negative timeout has no
        // end, so a command must be given then or the session would stay held; otherwise one call
        // in three gives one.
        clock_ms_ += timeout_ms > 0 ? timeout_ms : 0;
        if (timeout_ms < 0 || pick(3) == 0) {
            command();
            return true;
        }
        return false;
    }

    // Moves on at each reading, so that code waiting for time to pass gets on even when no timeout
    // is given.
    double now_ms() override { return clock_ms_ += 0.25; }

    std::int64_t checked = 0;
    std::int64_t seeks_back = 0;

  private:
    // Gives 0 to n - 1, so n must be at least 1. The generator has a fixed seed, which makes a
    // failure repeatable with the same standard library.
    std::int64_t pick(std::int64_t n) {
        return std::uniform_int_distribution<std::int64_t>(0, n - 1)(random_);
    }

    void seek(std::int64_t frame) {
        // Counted before the request, while the model still holds the frame the seek starts from.
        seeks_back += frame < moments_.frame() ? 1 : 0;
        pacing_.seek(frame);
        // Seeking before the start is expected to land on frame 0: from frame 1, going back 3 asks
        // for -2.
        expected_frame_ = std::max<std::int64_t>(frame, 0);
    }

    void command() {
        // Only a seek's own frame is known: a step or a run after it goes on from there.
        expected_frame_ = -1;
        // The count drops first, so with 600 commands the 601st call quits. At or beyond the last
        // recorded frame there is nothing to compare with, and the user goes back to a random
        // earlier frame.
        if (--commands_left_ < 0 || moments_.frame() >= reference_.frames) {
            // Past the reference's frames: back into them, or the end.
            if (commands_left_ < 0) {
                pacing_.quit();
            } else {
                seek(pick(reference_.frames));
            }
            return;
        }
        const std::int64_t frame = moments_.frame();
        switch (pick(10)) {
        case 0: seek(pick(reference_.frames + 1)); break;
        case 1: seek(frame - 1 - pick(3)); break;
        case 2: seek(moments_.contest_start_of(frame)); break;
        case 3: seek(std::min(reference_.frames, frame + pick(400))); break;
        case 4: pacing_.step(); break;
        case 5: pacing_.set_speed(static_cast<int>(pick(explorer::Pacing::speed_count))); break;
        case 6: pacing_.toggle_pause(); break;
        case 7:
            if (pick(4) == 0) {
                pacing_.next_contest();
            }
            break;
        case 8: pacing_.skip(); break;
        default:
            moments_.model().inspect_at(static_cast<int>(pick(640)), static_cast<int>(pick(480)));
        }
    }

    explorer::Moments& moments_;
    explorer::Pacing& pacing_;
    const Reference& reference_;
    std::mt19937 random_;
    int commands_left_;
    double clock_ms_ = 0;
    // Starts at -1, which no frame equals, so a first hold at frame 0 is checked too.
    std::int64_t checked_frame_ = -1;
    std::int64_t expected_frame_ = -1;
};

TEST(Moments, RandomSeeksStepsAndSpeedsAlwaysShowTheLabsMoment) {
    // Seed 5 ends five contests in 3,000 frames; 20157 and 42 are the benchmark's.
    const struct {
        std::uint16_t seed;
        std::int64_t frames;
    } runs[] = {{42, 6000}, {20157, 6000}, {5, 4000}, {9, 3000}};
    // Small enough that the checkpoints are thinned within these frames; the floor is one
    // contest's series, 8,192 samples.
    constexpr std::size_t budget = 384 * 1024;
    int thinned = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.seed);
        const Reference reference(r.seed, r.frames);
        explorer::Model model;
        explorer::Moments moments(model, budget);
        explorer::Pacing pacing;
        Seeker seeker(moments, pacing, reference, r.seed, 600);
        platform::Context context;
        EXPECT_EQ(explorer::run_once(moments, pacing, seeker, r.seed, context),
                  explorer::RunEnd::quit);
        // These floors keep the test from passing without having looked: the random commands must
        // lead to enough comparisons and enough seeks backwards.
        EXPECT_GE(seeker.checked, 300);
        EXPECT_GE(seeker.seeks_back, 50);
        EXPECT_LE(moments.checkpoint_bytes(), budget);
        // An interval above the first one shows that checkpoints were dropped to stay in the
        // budget. At least two of the four seeds must get there, or seeking among thinned
        // checkpoints would go untested.
        thinned += moments.checkpoint_interval() > moments.first_checkpoint_interval() ? 1 : 0;
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GE(thinned, 2);
}

TEST(Moments, OpensPausedAtTheFrameAsked) {
    const Reference reference(20157, 2500);
    explorer::Model model;
    explorer::Moments moments(model, explorer::desktop_checkpoint_budget);
    explorer::Pacing pacing;
    struct Opener final : explorer::View {
        explorer::Moments* moments = nullptr;
        explorer::Pacing* pacing = nullptr;
        const Reference* reference = nullptr;
        int holds = 0;
        void present(const platform::Screen&) override {}
        bool handle_input(double timeout_ms) override {
            // A timed wait would mean that the session is running on, while an endless one is the
            // pause being tested. A timeout of 0 is neither and passes through.
            if (timeout_ms > 0) {
                ADD_FAILURE() << "not paused";
                pacing->quit();
            }
            if (timeout_ms < 0) {
                expect_moment(moments->model(), *reference, 2500,
                              platform::current_context().screen);
                ++holds;
                pacing->quit();
            }
            return true;
        }
        double now_ms() override { return clock += 1; }
        double clock = 0;
    } opener;
    // Set before run_once, because the handler follows these pointers without checking them.
    opener.moments = &moments;
    opener.pacing = &pacing;
    opener.reference = &reference;
    platform::Context context;
    explorer::run_once(moments, pacing, opener, 20157, context, 2500);
    // The comparison sits in the view, so it counts only if a hold took place.
    EXPECT_GE(opener.holds, 1);
    // Every frame reached is on the timeline, each contest's start among the boundaries.
    std::int64_t births = 0;
    for (const explorer::TimelineBin& bin : moments.timeline()) {
        births += bin.births;
    }
    std::int64_t births_by_events = 0;
    for (const auto& [id, life] : reference.lives) {
        // Founders are generation 0 and are not births; the limit leaves out births after the
        // frame opened.
        births_by_events += life.generation > 0 && life.born <= 2500 ? 1 : 0;
    }
    EXPECT_EQ(births, births_by_events);
    EXPECT_EQ(
        std::vector<std::int64_t>(moments.contest_starts().begin(), moments.contest_starts().end()),
        reference.contest_first);
}

} // namespace

namespace {

// The dead a model keeps on lines to founders, with what is known of each, in id order.
std::uint64_t dead_hash(const explorer::Model& model) {
    std::vector<const lineage::Life*> dead;
    for (const explorer::Model::KeptDead& kept : model.dead_order()) {
        // The order list may name dead that are no longer kept; these give null and are passed
        // over.
        if (const lineage::Life* life = model.kept_dead(kept.id); life != nullptr) {
            dead.push_back(life);
        }
    }
    std::sort(dead.begin(), dead.end(),
              [](const lineage::Life* a, const lineage::Life* b) { return a->id < b->id; });
    std::uint64_t hash = mix(1469598103934665603ull, dead.size());
    for (const lineage::Life* life : dead) {
        // The children are part of the hash because a restored life must have the count of its own
        // frame, not one from further on.
        hash = mix(mix(mix(mix(hash, life->id), life->died_frame), life->killer), life->children);
    }
    return hash;
}

} // namespace

TEST(Moments, SeeksBringBackTheDeadARunStraightThereKeeps) {
    // Seed 42's first contest runs for millions of frames on long lines: in these frames the
    // model drops dead from its lines many times, and the budget thins the checkpoints (and
    // sweeps the lives they keep) several times.
    constexpr std::int64_t reached = 40000;
    constexpr std::size_t budget = 1 << 20;
    std::mt19937 random(42);
    std::vector<std::int64_t> targets;
    for (int i = 0; i < 30; ++i) {
        // Some past the frame reached first: checkpoints taken after a seek back.
        targets.push_back(std::uniform_int_distribution<std::int64_t>(1, reached + 8000)(random));
    }
    // Seed 42's run under the budget, started.
    struct Run {
        // The model is declared above moments, which is built on it, and the backend must be in
        // the context before the start. After that, seek can be called at once.
        explicit Run(std::size_t budget) : moments(model, budget) {
            context.backend = &backend;
            moments.start(42, context);
        }
        explorer::Model model;
        explorer::Moments moments;
        platform::HeadlessBackend backend{42};
        platform::Context context;
    };
    std::map<std::int64_t, std::uint64_t> expected;
    {
        Run straight(budget);
        std::vector<std::int64_t> in_order = targets;
        // In ascending order each seek moves forward or stays, so these hashes come from a run
        // that never goes back. It has the same budget as the run it is compared with.
        std::sort(in_order.begin(), in_order.end());
        for (const std::int64_t frame : in_order) {
            straight.moments.seek(frame);
            expected[frame] = dead_hash(straight.model);
        }
    }
    Run run(budget);
    // Going far ahead first lays down checkpoints, so that the targets below are mostly reached by
    // going back to one.
    run.moments.seek(reached);
    int with_lines = 0;
    for (const std::int64_t frame : targets) {
        run.moments.seek(frame);
        ASSERT_EQ(dead_hash(run.model), expected[frame]) << "frame " << frame;
        with_lines += run.model.dead_kept() > 100 ? 1 : 0;
    }
    // At least 25 of the 30 targets must have over 100 dead kept; with few dead, equal hashes
    // would prove little.
    EXPECT_GE(with_lines, 25);
    EXPECT_GT(run.moments.checkpoint_interval(), run.moments.first_checkpoint_interval());
    EXPECT_LE(run.moments.checkpoint_bytes(), budget);
}
