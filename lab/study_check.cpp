/*
 * Reads a study folder back and accepts it only if its files agree with one another. summary.json
 * is parsed into a StudyRecord and judged first: its ranges, a rewrite that must give the same
 * text, the manifest's names and the text of summary.txt. Then contests.csv is added up into new
 * totals, and its contests are kept as spans that frames.csv, when the study has one, must follow
 * row by row. The digests of the listed files come last. Later steps lean on earlier ones, and
 * problems travel as strings: an empty one means that a step found nothing wrong.
 */
#include "lab/study_check.h"

#include "lab/command_line.h"
#include "lab/csv_tables.h"
#include "lab/measures.h"
#include "lab/run_command.h"
#include "lab/study_folder.h"
#include "lab/study_plots.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lab {

namespace {

// The comma-separated fields of one line, into `fields` (kept from row to row, as a table has
// millions of them).
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
    // The fields are views into the caller's line, so they hold only until the next line is read
    // into the same string.
    fields.clear();
    std::size_t start = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == ',') {
            fields.push_back(line.substr(start, at - start));
            start = at + 1;
        }
    }
    // No comma follows the last field, so a row has one field more than it has commas: "7,,3"
    // gives "7", an empty field and "3", and an empty line gives one empty field.
    fields.push_back(line.substr(start));
}

// A field of decimal digits whose value lies in low to high (low is 0 or more).
bool whole_number(std::string_view field, std::int64_t low, std::int64_t high,
                  std::int64_t& value) {
    // 18 digits cannot overflow, and every range here ends below 10^18; this program writes no
    // leading zeros.
    if (field.empty() || field.size() > 18 || (field.size() > 1 && field[0] == '0')) {
        return false;
    }
    std::int64_t number = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    // The value is stored even when it lies outside the range, so a caller may use it only after a
    // true result. With a range of 0 to 65535, "70000" stores 70000 and returns false, while "-1"
    // and "007" return earlier and leave `value` as it was.
    value = number;
    return number >= low && number <= high;
}

// Reads a table line by line, numbering them as an editor does (the header is line 1).
class TableReader {
  public:
    // Binary mode keeps the platform from translating line ends: a carriage return stays in the
    // line and is compared or parsed with it.
    TableReader(const std::string& dir, const char* name)
        : file_(std::filesystem::path(dir) / name, std::ios::binary), where_(dir + ": " + name) {}

    bool opened() const { return static_cast<bool>(file_); }
    // The next line; false at the end. A last line without its line end is a cut file.
    bool next(std::string& line, std::string& problem) {
        if (!std::getline(file_, line)) {
            return false;
        }
        ++number_;
        // getline reaches the end of the file here only when no line end stopped it, so the row is
        // cut short. The result is still true, and a caller has to look at `problem` before it
        // uses the line.
        if (file_.eof()) {
            problem = at_line("the line is cut off (no line end)");
        }
        return true;
    }
    std::string at_line(const std::string& problem) const {
        return where_ + ", line " + std::to_string(number_) + ": " + problem;
    }
    std::string whole(const std::string& problem) const { return where_ + ": " + problem; }

  private:
    std::ifstream file_;
    std::string where_;
    std::int64_t number_ = 0;
};

// What frames.csv is held to for one contest: it covers first_frame to first_frame + frames - 1,
// and the births and deaths of those rows must add up to these.
struct ContestSpan {
    std::int64_t first_frame = 0;
    std::int64_t frames = 0;
    std::int64_t births = 0;
    std::int64_t deaths = 0;
};

// Every contest of every seed, as contests.csv gives them, for the frames.csv rows to follow.
using ContestSpans = std::vector<std::vector<ContestSpan>>;

// One row of contests.csv, split into its fields, into `contest`; empty string when it is one this
// program writes.
std::string parse_contest_row(const std::vector<std::string_view>& f, std::int64_t frames,
                              const rules& variant, std::int64_t& seed, ContestRecord& contest) {
    const std::int64_t slots = variant.slots;
    // Eight fields on the contest, the survivors flag, size and color, then one field for each
    // trait from index 11, and four more after the traits: 8 + 1 + 2 + 4 = 15 besides the traits.
    constexpr std::size_t columns = 15 + trait_count;
    if (f.size() != columns) {
        return "expected " + std::to_string(columns) + " fields, found " + std::to_string(f.size());
    }
    std::int64_t finished = 0;
    if (!whole_number(f[0], 0, 65535, seed) || !whole_number(f[1], 1, frames, contest.contest) ||
        !whole_number(f[2], 1, frames, contest.first_frame) ||
        !whole_number(f[3], 1, frames, contest.frames) || !whole_number(f[4], 0, 1, finished) ||
        !whole_number(f[5], 0, max_frames * slots, contest.births) ||
        !whole_number(f[6], 0, max_frames * slots, contest.deaths) ||
        !whole_number(f[7], variant.founders, slots, contest.peak_population)) {
        return "a field is not a whole number in its range";
    }
    contest.finished = finished == 1;
    // A row has one of three forms: unfinished, with the survivors flag and everything after it
    // empty; finished with the flag at 0 and the rest empty; or finished with the flag at 1 and
    // every survivor field filled in.
    const std::size_t survivor_at = 8;
    if (!contest.finished) {
        for (std::size_t index = survivor_at; index < f.size(); ++index) {
            if (!f[index].empty()) {
                return "a contest that did not finish has a survivor";
            }
        }
        return {};
    }
    std::int64_t has = 0;
    if (!whole_number(f[survivor_at], 0, 1, has)) {
        return "survivors is neither 0 nor 1";
    }
    contest.has_survivor = has == 1;
    if (!contest.has_survivor) {
        for (std::size_t index = survivor_at + 1; index < f.size(); ++index) {
            if (!f[index].empty()) {
                return "a contest without a survivor describes one";
            }
        }
        return {};
    }
    OrganismTraits& s = contest.survivor;
    // These are read as 64-bit numbers and narrowed to the record's types only after all the
    // ranges have held, so that no cast can change a value.
    std::int64_t size = 0, color = 0, founder = 0, generation = 0, slot = 0;
    bool numbers = whole_number(f[9], 0, 32767, size) && whole_number(f[10], 1, 15, color);
    for (int h = 0; h < trait_count; ++h) {
        std::int64_t carries = 0;
        // After a first failure the && skips the remaining fields. The trait flags set from then
        // on mean nothing, and the test of `numbers` returns before anything relies on them.
        numbers = numbers && whole_number(f[11 + static_cast<std::size_t>(h)], 0, 1, carries);
        s.trait[h] = carries == 1;
    }
    const std::size_t rest = 11 + trait_count;
    numbers = numbers && whole_number(f[rest], 0, 1, founder) &&
              whole_number(f[rest + 1], 0, max_frames * slots, s.id) &&
              whole_number(f[rest + 2], 0, 2147483647, generation) &&
              whole_number(f[rest + 3], 0, variant.founders - 1, slot);
    if (!numbers) {
        return "a survivor's field is not a whole number in its range";
    }
    s.size = static_cast<std::int16_t>(size);
    s.color = static_cast<std::int16_t>(color);
    s.founder = founder == 1;
    s.generation = static_cast<std::int32_t>(generation);
    s.founder_slot = static_cast<std::int16_t>(slot);
    if (s.founder != (s.generation == 0)) {
        return "a founder is of generation 0, and only a founder";
    }
    return {};
}

// Reads contests.csv and adds its rows up into `rows` (whose seeds and frames are set).
std::string read_contests(const std::string& dir, const StudyRecord& record, StudyTotals& rows,
                          ContestSpans& spans, std::vector<std::int64_t>& first_seed_starts) {
    TableReader table(dir, "contests.csv");
    std::string line, problem;
    if (!table.opened() || !table.next(line, problem) || line != contests_header) {
        return table.whole("not the header this program writes");
    }
    const StudyTotals& t = record.totals;
    // The seed whose first contest is due next. It moves on at the first row of a run, so for the
    // rest of that run the current seed is expected_seed - 1.
    std::int64_t expected_seed = t.first_seed;
    std::optional<ContestRecord> previous;
    std::vector<std::string_view> fields;
    while (table.next(line, problem)) {
        if (!problem.empty()) {
            return problem;
        }
        std::int64_t seed = 0;
        ContestRecord contest;
        split_fields(line, fields);
        if (std::string wrong = parse_contest_row(fields, t.frames, t.variant, seed, contest);
            !wrong.empty()) {
            return table.at_line(wrong);
        }
        // Only a run's last contest is unfinished, so a finished row before this one means that
        // the same run goes on. If seed 5 has rows that are finished, finished and unfinished, the
        // row after them must open seed 6.
        const bool same_run = previous && previous->finished;
        if (!same_run && seed != expected_seed) {
            return table.at_line("expected the first contest of seed " +
                                 std::to_string(expected_seed) + ", found seed " +
                                 std::to_string(seed));
        }
        // The contests of a run leave no gap and do not overlap: after one from frame 1 that lasts
        // 120 frames, the next must start at frame 121.
        if (same_run && (seed != expected_seed - 1 || contest.contest != previous->contest + 1 ||
                         contest.first_frame != previous->first_frame + previous->frames)) {
            return table.at_line("expected the contest after the one before, in the same seed");
        }
        if (!same_run && (contest.contest != 1 || contest.first_frame != 1)) {
            return table.at_line("a run's first contest is contest 1, from frame 1");
        }
        // The first frame counts too: a contest from frame 121 that lasts 80 frames ends at 200.
        // If the run has 200 frames, that contest must be the unfinished one, because a finished
        // one would need a successor from frame 201, which parse_contest_row refuses.
        const std::int64_t last_frame = contest.first_frame + contest.frames - 1;
        if (last_frame > t.frames || (!contest.finished && last_frame != t.frames)) {
            return table.at_line("the contest does not end within its run, or its run not with it");
        }
        if (!same_run) {
            ++expected_seed;
            // Seeds come in order without gaps, so the entry of a seed is at seed - first_seed,
            // which is how read_frames finds it.
            spans.emplace_back();
        }
        spans.back().push_back(
            {contest.first_frame, contest.frames, contest.births, contest.deaths});
        // The start of the first contest is left out, as it is frame 1 in every run; the later
        // starts are compared with the charts' list once the table has been read.
        if (seed == t.first_seed && contest.contest > 1) {
            first_seed_starts.push_back(contest.first_frame);
        }
        rows.add(contest);
        previous = contest;
    }
    // expected_seed has passed last_seed only if every seed has had its first row, and a finished
    // last row means that the last run still lacks its closing contest. The sum is made in 64
    // bits, so a last seed of 65535 gives 65536 and does not wrap to 0.
    if (expected_seed != std::int64_t{t.last_seed} + 1 || (previous && previous->finished)) {
        return table.whole("the rows stop before the last seed's last contest");
    }
    return {};
}

// Reads frames.csv, its rows against the contests', and sums its living for the charts' bins.
std::string read_frames(const std::string& dir, const StudyRecord& record,
                        const ContestSpans& spans, std::vector<LivingTotals>& first_seed_living,
                        std::vector<LivingTotals>& all_living) {
    TableReader table(dir, "frames.csv");
    std::string line, problem;
    if (!table.opened() || !table.next(line, problem) || line != frames_header) {
        return table.whole("not the header this program writes");
    }
    const StudyTotals& t = record.totals;
    const std::int64_t slots = t.variant.slots;
    const std::int64_t bin_frames = record.charts.bin_frames;
    // Rounded up, so that a shorter last bin has its place: 1000 frames in bins of 300 give (1000
    // + 299) / 300 = 4 bins, the last one holding 100 frames.
    const auto bins = static_cast<std::size_t>((t.frames + bin_frames - 1) / bin_frames);
    std::vector<std::string_view> f;
    first_seed_living.assign(bins, {});
    all_living.assign(bins, {});
    for (std::int64_t seed = t.first_seed; seed <= t.last_seed; ++seed) {
        // read_contests has succeeded by now, so this entry exists and its contests cover frames 1
        // to t.frames without a gap. That keeps `contest` below inside the list: the frame after
        // the last contest would be t.frames + 1, which the loop does not reach.
        const std::vector<ContestSpan>& contests =
            spans[static_cast<std::size_t>(seed - t.first_seed)];
        std::size_t contest = 0;
        std::int64_t births_so_far = 0, deaths_so_far = 0;
        for (std::int64_t frame = 1; frame <= t.frames; ++frame) {
            if (!table.next(line, problem)) {
                return table.whole("the rows stop at seed " + std::to_string(seed) + ", frame " +
                                   std::to_string(frame));
            }
            if (!problem.empty()) {
                return problem;
            }
            if (frame == contests[contest].first_frame + contests[contest].frames) {
                ++contest;
                births_so_far = deaths_so_far = 0;
            }
            split_fields(line, f);
            if (f.size() != 7 + trait_count) {
                return table.at_line("expected " + std::to_string(7 + trait_count) +
                                     " fields, found " + std::to_string(f.size()));
            }
            std::int64_t row_seed = 0, row_frame = 0, row_contest = 0, births = 0, deaths = 0;
            LivingTotals living;
            // The seed, frame and contest are given as both ends of their ranges, so they must be
            // exactly the ones due, and a missing, repeated or swapped row shows at the first line
            // that is out of step. The table numbers contests from 1, the index from 0.
            bool numbers = whole_number(f[0], seed, seed, row_seed) &&
                           whole_number(f[1], frame, frame, row_frame) &&
                           whole_number(f[2], static_cast<std::int64_t>(contest) + 1,
                                        static_cast<std::int64_t>(contest) + 1, row_contest) &&
                           whole_number(f[3], 0, slots, living.population) &&
                           whole_number(f[4], 0, slots * slots, births) &&
                           whole_number(f[5], 0, slots * slots, deaths);
            for (int h = 0; h < trait_count; ++h) {
                // The carriers are bounded by the population of the same row, so that field has to
                // be parsed first; the && keeps a population that failed from serving as a bound.
                numbers = numbers && whole_number(f[7 + static_cast<std::size_t>(h)], 0,
                                                  living.population, living.carriers[h]);
            }
            if (!numbers) {
                return table.at_line("expected seed " + std::to_string(seed) + ", frame " +
                                     std::to_string(frame) + " of contest " +
                                     std::to_string(contest + 1) +
                                     ", and whole numbers in their ranges");
            }
            const std::string_view mean = f[6];
            // The row holds no single sizes to work the mean out from, so its form is tested:
            // three decimals with something before the point, as in "12.500". The field must be
            // empty exactly when nobody is alive.
            const bool decimal = mean.size() >= 5 && mean[mean.size() - 4] == '.' &&
                                 mean.find_first_not_of("0123456789.") == std::string_view::npos;
            if ((living.population == 0) != mean.empty() || (living.population > 0 && !decimal)) {
                return table.at_line("mean_size is not the mean of the living");
            }
            births_so_far += births;
            deaths_so_far += deaths;
            const ContestSpan& span = contests[contest];
            // The sums are complete only on the contest's last frame, so they are compared there,
            // before the next frame moves to the following contest and sets them back to 0.
            if (frame == span.first_frame + span.frames - 1 &&
                (births_so_far != span.births || deaths_so_far != span.deaths)) {
                return table.at_line("the births and deaths of contest " +
                                     std::to_string(contest + 1) + " of seed " +
                                     std::to_string(seed) +
                                     " add up to other counts than "
                                     "contests.csv gives");
            }
            // Frames count from 1 and bins from 0: with bins of 300 frames, frame 300 goes to bin
            // 299 / 300 = 0 and frame 301 to bin 1.
            const auto bin = static_cast<std::size_t>((frame - 1) / bin_frames);
            all_living[bin].add(living);
            if (seed == t.first_seed) {
                first_seed_living[bin].add(living);
            }
        }
    }
    // The loops have taken one row for each frame of each seed, so whatever can still be read is
    // too much, even an empty line.
    if (table.next(line, problem)) {
        return table.at_line("a row beyond the last seed's last frame");
    }
    return {};
}

// Whether a total read from summary.json holds a count below 0 (or a histogram's below 1), which
// this program never writes. Sums of squares count too; sums of signed terms do not.
bool below_zero(std::int64_t count) {
    return count < 0;
}

template <std::size_t n> bool below_zero(const std::array<std::int64_t, n>& counts) {
    return std::any_of(counts.begin(), counts.end(), [](std::int64_t count) { return count < 0; });
}

bool below_zero(const Histogram& histogram) {
    // An entry stands for a value that occurred, so a count of 0 is refused as well as a negative
    // one.
    return std::any_of(histogram.begin(), histogram.end(),
                       [](const auto& entry) { return entry.first < 0 || entry.second < 1; });
}

bool below_zero(const GroupTotals& group) {
    for (const auto& field : group_count_fields) {
        if (group.*field.member < 0) {
            return true;
        }
    }
    for (const auto& field : group_ratio_fields) {
        if ((group.*field.member).aa < 0 || (group.*field.member).bb < 0) {
            return true;
        }
    }
    return false;
}

bool below_zero(const TraitGroups& groups) {
    return std::any_of(groups.begin(), groups.end(),
                       [](const GroupTotals& group) { return below_zero(group); });
}

bool below_zero(const SelectionTotals& selection) {
    return std::any_of(selection.begin(), selection.end(),
                       [](const TraitGroups& groups) { return below_zero(groups); });
}

bool below_zero(const PooledRatio& ratio) {
    const auto squares_below_zero = [](const auto& sums) { return sums.aa < 0 || sums.bb < 0; };
    return squares_below_zero(ratio.pool) ||
           std::any_of(ratio.traits.begin(), ratio.traits.end(), squares_below_zero);
}

bool below_zero(const ControlTotals& control) {
    const bool weights_below_zero =
        control.pool_littermate_weight < 0 ||
        std::any_of(control.littermate_weight.begin(), control.littermate_weight.end(),
                    [](WideSum weight) { return weight < 0; });
    // Unfinished litters are a part of all litters, so their count has an upper bound too; the
    // other figures are only tested from below.
    return control.runs < 0 || control.litters < 0 || control.followed_frames < 0 ||
           control.unfinished_litters < 0 || control.unfinished_litters > control.litters ||
           weights_below_zero || below_zero(control.crude) || below_zero(control.deaths) ||
           below_zero(control.children) || below_zero(control.littermates) ||
           below_zero(control.late_births) || below_zero(control.living_at_end);
}

// At most every slot is alive in every frame of every run, so a bin's population is at most slots
// * runs * bin_frames: 20 slots, 3 runs and bins of 10 frames allow 600. A shorter last bin is
// held to the same bound.
bool bins_within(const std::vector<LivingTotals>& bins, std::size_t count, std::int64_t slots,
                 std::int64_t runs, std::int64_t bin_frames) {
    if (bins.size() != count) {
        return false;
    }
    for (const LivingTotals& bin : bins) {
        if (bin.population < 0 || bin.population > slots * runs * bin_frames) {
            return false;
        }
        for (std::int64_t carriers : bin.carriers) {
            if (carriers < 0 || carriers > bin.population) {
                return false;
            }
        }
    }
    return true;
}

// The figures of summary.json that can be judged alone: each within its range.
std::string check_totals(const StudyRecord& record) {
    // The frames are judged before anything else because the bin width and the number of bins are
    // worked out from them further down; a zero, negative or huge number must not get that far.
    const StudyTotals& t = record.totals;
    if (t.frames < 1 || t.frames > max_frames) {
        return "parameters.frames: " + std::to_string(t.frames) + " is not from 1 to 2^40";
    }
    std::string problem;
    // The walk over the fields goes on to its end, so an empty `problem` is also the sign that no
    // field has failed yet, and the first failure is the one reported. The type of a field picks
    // its below_zero, so a total of a new type needs an overload that accepts it.
    for_each_total([&](const auto& field) {
        if (problem.empty() && below_zero(t.*field.member)) {
            problem = std::string("totals.") + field.name + ": a count below 0 (or below 1)";
        }
    });
    if (!problem.empty()) {
        return problem;
    }
    if (t.control.runs != t.seeds) {
        return "totals.control: " + std::to_string(t.control.runs) + " runs, not " +
               std::to_string(t.seeds);
    }
    if (t.unfinished != t.seeds) {
        return "totals.unfinished: every run ends in one unfinished contest, not " +
               std::to_string(t.unfinished) + " in " + std::to_string(t.seeds);
    }
    // The histogram is ordered by length, so its first and last entries bound all the others. An
    // empty one has no ends to look at and passes.
    if (!t.lengths.empty() &&
        (t.lengths.begin()->first < 1 || t.lengths.rbegin()->first > t.frames)) {
        return "totals.lengths: a contest length outside 1 to the frames of a run";
    }
    for (int h = 0; h < trait_count; ++h) {
        if (t.children_with_trait[h] > t.children) {
            return "totals.children_with_trait: more carriers than children";
        }
    }
    const std::int64_t bin_frames = bin_frames_for(t.frames);
    if (record.charts.bin_frames != bin_frames) {
        return "totals.bin_frames: " + std::to_string(record.charts.bin_frames) + ", not " +
               std::to_string(bin_frames) + " for " + std::to_string(t.frames) + " frames";
    }
    const auto bins = static_cast<std::size_t>((t.frames + bin_frames - 1) / bin_frames);
    if (!bins_within(record.charts.first_seed_living, bins, t.variant.slots, 1, bin_frames)) {
        return "totals.first_seed_living: not one bin per " + std::to_string(bin_frames) +
               " frames, each within its range";
    }
    if (!bins_within(record.charts.all_living, bins, t.variant.slots, t.seeds, bin_frames)) {
        return "totals.all_living: not one bin per " + std::to_string(bin_frames) +
               " frames, each within its range";
    }
    // Every organism is in one of the three groups of any trait, and a fertile frame is a
    // frame alive.
    const auto sum = [&](int h, std::int64_t GroupTotals::*member) {
        std::int64_t total = 0;
        for (const GroupTotals& group : t.selection[h]) {
            total += group.*member;
        }
        return total;
    };
    for (int h = 0; h < trait_count; ++h) {
        for (const GroupTotals& group : t.selection[h]) {
            if (group.fertile_frames > group.life_frames) {
                return "totals.selection: more fertile frames than frames alive";
            }
        }
        for (const auto& field : group_count_fields) {
            // Trait 0 is the yardstick. Each trait only divides the same organisms differently, so
            // the sums over the three groups must match: 5 + 3 + 2 for one trait and 4 + 4 + 2 for
            // another both make 10.
            if (sum(h, field.member) != sum(0, field.member)) {
                return std::string("totals.selection: the groups of trait ") + std::to_string(h) +
                       " hold other organisms than those of trait 0 (" + field.name + ")";
            }
        }
    }
    return {};
}

bool manifest_lists_its_files(const StudyRecord& record) {
    // atlas.html is no parameter of the study: its entry, last, may be there or not.
    const bool atlas = record.manifest.size() > 1 && record.manifest.back().name == "atlas.html";
    const std::vector<std::string> names =
        manifest_file_names(record.frames_table, record.plots, atlas);
    // With both ends of both lists given, lists of different lengths are unequal and neither is
    // read past its end. The order of the entries counts as well as their names.
    return std::equal(
        names.begin(), names.end(), record.manifest.begin(), record.manifest.end(),
        [](const std::string& name, const ManifestEntry& entry) { return entry.name == name; });
}

// Every file the manifest lists, as the study wrote it.
std::string check_digests(const std::string& dir, const StudyRecord& record) {
    // Stops at the first file that cannot be read or whose digest differs, so one call names one
    // file at most.
    for (const ManifestEntry& entry : record.manifest) {
        FileDigest digest;
        std::string reason;
        if (!digest_of_file((std::filesystem::path(dir) / entry.name).string(), digest, reason)) {
            return dir + ": " + entry.name + ": " + reason;
        }
        if (!(digest == entry.digest)) {
            return dir + ": " + entry.name +
                   ": not the file the study wrote (its size or SHA-256 differs from the manifest)";
        }
    }
    return {};
}

template <typename T> bool differ(const T& a, const T& b) {
    return !(a == b);
}

} // namespace

// Returns an empty string when the folder holds together, otherwise the first problem found, with
// the folder's name in front. The record is filled before the checks run, so after a problem it
// may hold figures that were refused, and a caller should use it only after an empty result.
std::string read_study_folder(const std::string& dir, StudyRecord& record) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        return dir + ": not a folder";
    }
    std::string text;
    if (!read_text_file((std::filesystem::path(dir) / "summary.json").string(), text)) {
        return dir + ": not a study folder (no summary.json)";
    }
    if (std::string problem = read_summary_json(text, record); !problem.empty()) {
        return dir + ": not a study folder (summary.json: " + problem + ")";
    }
    if (std::string problem = check_totals(record); !problem.empty()) {
        return dir + ": summary.json, " + problem;
    }
    // Writing the record out again must give the same text, character for character. This catches
    // what parsing alone lets through: a figure derived from the totals that was edited by hand,
    // or a change in layout or number format. It also means that a change to what summary_json
    // writes makes folders written before it fail here.
    if (summary_json(record) != text) {
        return dir + ": summary.json: its figures are not those of its totals (changed since "
                     "it was written?)";
    }
    if (!manifest_lists_its_files(record)) {
        return dir + ": summary.json: its manifest does not list the files of its parameters";
    }
    // The result is used without a comparison with end(), so this search depends on the manifest
    // check just above and has to stay after it.
    const auto summary =
        std::find_if(record.manifest.begin(), record.manifest.end(),
                     [](const ManifestEntry& e) { return e.name == "summary.txt"; });
    if (summary->digest != digest_of_text(summary_text(record.totals))) {
        return dir + ": summary.txt: not the summary of summary.json's totals";
    }

    // A second set of totals that starts with only the study's parameters. The rows of
    // contests.csv fill it, and it must then equal the totals of summary.json.
    StudyTotals rows;
    rows.first_seed = record.totals.first_seed;
    rows.last_seed = record.totals.last_seed;
    rows.frames = record.totals.frames;
    rows.variant = record.totals.variant;
    ContestSpans spans;
    std::vector<std::int64_t> starts;
    if (std::string problem = read_contests(dir, record, rows, spans, starts); !problem.empty()) {
        return problem;
    }
    // What the rows cannot tell: the traits of the children born, and what runs count as a
    // whole.
    rows.seeds = record.totals.seeds;
    rows.children_with_trait = record.totals.children_with_trait;
    // Totals counted by whole runs are copied over from the record, so they are equal by
    // construction. What the comparison below really tests is the totals that contest rows add up
    // to; a new total that the rows cannot give has to be marked Counted::runs, or every folder
    // would differ here.
    for_each_total([&](const auto& field) {
        if (field.counted == Counted::runs) {
            rows.*field.member = record.totals.*field.member;
        }
    });
    if (differ(rows, record.totals)) {
        std::string which;
        // Only the first differing total is named. The name stays empty if the difference lies in
        // a member that for_each_total does not visit.
        for_each_total([&](const auto& field) {
            if (which.empty() && differ(rows.*field.member, record.totals.*field.member)) {
                which = field.name;
            }
        });
        return dir + ": contests.csv: its rows add up to other totals than summary.json's (" +
               which + ")";
    }
    if (starts != record.charts.first_seed_contest_starts) {
        return dir + ": contests.csv: the first seed's contests start elsewhere than "
                     "summary.json's first_seed_contest_starts";
    }
    if (record.frames_table) {
        std::vector<LivingTotals> first_seed_living, all_living;
        if (std::string problem = read_frames(dir, record, spans, first_seed_living, all_living);
            !problem.empty()) {
            return problem;
        }
        // The sums are whole numbers, so they must be exactly equal, with no tolerance, and the
        // two lists must have the same number of bins.
        const auto same_bins = [](const std::vector<LivingTotals>& a,
                                  const std::vector<LivingTotals>& b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                              [](const LivingTotals& x, const LivingTotals& y) {
                                  return x.population == y.population && x.carriers == y.carriers;
                              });
        };
        if (!same_bins(first_seed_living, record.charts.first_seed_living) ||
            !same_bins(all_living, record.charts.all_living)) {
            return dir + ": frames.csv: its rows add up to other living than summary.json's";
        }
    }
    // Last, as the rows' own faults say more than a digest that differs.
    return check_digests(dir, record);
}

} // namespace lab
