/*
 * Turns a study's totals into its plain-text summary. summary_text builds one string from top to
 * bottom: the heading lines, the crude figures, the measures against the control and then the
 * figures of finished contests, which are left out when none finished. Crude figures go from group
 * totals through measures_of, which adds intervals over runs, to measure_text; the control's
 * figures come from control_measures and go through figure_text. The helpers append to the string
 * they are handed and keep no state between calls, so the order of calls is the order on the page.
 */
#include "lab/study_summary.h"

#include "organism/traits.h"
#include "variant/rule_table.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace lab {

namespace {

// Scales the ratio and both ends of its interval alike: 5 deaths in 2000 frames at scale 1000 give
// 2.5. With b at 0 the value is 0 and the upper end is infinite, which measure_text prints without
// an interval.
Measure ratio_of(std::int64_t runs, std::int64_t a, std::int64_t b, const RatioSums& sums,
                 double scale) {
    const Interval interval = ratio_interval(runs, a, b, sums);
    const double value = b > 0 ? scale * static_cast<double>(a) / static_cast<double>(b) : 0.0;
    // Every figure is a count over a count: none is below 0.
    return {value, {std::fmax(0.0, scale * interval.low), scale * interval.high}};
}

} // namespace

// Works out three rates for each group and then the carriers' share of all the living. The per-run
// sums handed to ratio_of must belong to the same two counts as the totals beside them, since the
// interval combines both; a mismatched pair would compile and give a wrong interval.
TraitMeasures measures_of(const TraitGroups& groups, std::int64_t runs) {
    TraitMeasures measures;
    for (int group = 0; group < group_count; ++group) {
        const GroupTotals& t = groups[group];
        GroupMeasures& figures = measures.groups[group];
        figures.deaths_per_1000_fertile_frames =
            ratio_of(runs, t.deaths, t.fertile_frames, t.deaths_by_fertile_frames, 1000);
        figures.children_per_1000_frames =
            ratio_of(runs, t.children, t.life_frames, t.children_by_life_frames, 1000);
        figures.lifetime_children =
            ratio_of(runs, t.ended_children, t.ended_lives, t.children_by_ended_lives, 1);
    }
    // Founders count in the denominator only: 30 carriers, 50 non-carriers and 20 founders alive
    // give a share of 30 per cent.
    const std::int64_t carrying = groups[carriers].living_at_end;
    const std::int64_t living =
        carrying + groups[non_carriers].living_at_end + groups[founders].living_at_end;
    measures.share_at_end = ratio_of(runs, carrying, living, groups[carriers].share_at_end, 100);
    // A share cannot pass 100. With fewer than two runs this also replaces the infinite end, so
    // the interval becomes 0 to 100 and is printed as such.
    measures.share_at_end.interval.high = std::fmin(100.0, measures.share_at_end.interval.high);

    return measures;
}

ShadowVerdicts shadow_verdicts(const ControlTotals& control) {
    ShadowVerdicts verdicts;
    // Indices from trait_count up to tracked_count are the shadows; the real traits come before
    // them. A shadow whose verdict is neither for nor against adds to neither count.
    for (int t = trait_count; t < tracked_count; ++t) {
        const Verdict verdict = control_measures(control, t).verdict;
        verdicts.selected_for += verdict == Verdict::selected_for ? 1 : 0;
        verdicts.selected_against += verdict == Verdict::selected_against ? 1 : 0;
    }
    return verdicts;
}

namespace {

// Formats into a fixed buffer and appends the outcome, so one call adds at most 511 bytes. The
// longest paragraphs further down already use most of that: text added to them must stay below the
// limit or go into a second call.
void append_format(std::string& text, const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text would have had, which can exceed the buffer: for
    // 600 only the 511 bytes really written are appended. A negative result means a formatting
    // error and appends nothing.
    if (length > 0) {
        text.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
}

// Appends `line` followed by `words`, broken at spaces into lines of at most `width` columns, each
// line after the first indented by `indent` spaces, as the summary's other paragraphs are.
void append_wrapped(std::string& text, std::string line, const std::string& words,
                    std::size_t indent, std::size_t width = 80) {
    // Tells whether the line holds a word yet, as opposed to only its prefix or indent. The first
    // word then follows the prefix without an extra space, and a word wider than the page stays on
    // its line instead of leaving an empty one behind.
    bool line_has_words = false;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) {
            end = words.size();
        }
        const std::string word = words.substr(at, end - at);
        // After the last word this lands past the end of words, which ends the loop.
        at = end + 1;
        // The 1 is the joining space: at width 80 a line of 75 columns still takes a word of 4,
        // while a word of 5 starts the next line.
        if (line_has_words && line.size() + 1 + word.size() > width) {
            text += line + '\n';
            line.assign(indent, ' ');
            line_has_words = false;
        }
        if (line_has_words) {
            line += ' ';
        }
        line += word;
        line_has_words = true;
    }
    text += line + '\n';
}

double percent(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// "12.3 (11.9-12.8)": the share in per cent with its 95 % interval.
std::string share_with_interval(std::int64_t hits, std::int64_t trials) {
    // Without trials the Wilson interval would be 0 to 1 and the share 0; a dash keeps that from
    // reading as a measured zero.
    if (trials == 0) {
        return "-";
    }
    const Interval interval = wilson_interval(hits, trials);
    std::string text;
    append_format(text, "%4.1f (%.1f-%.1f)", percent(hits, trials), 100 * interval.low,
                  100 * interval.high);
    return text;
}

// Formats in two passes: the first pastes the number format into a pattern, so "%.2f" becomes
// "%.2f (%.2f-%.2f)", and the second fills in the figures. The format must therefore take exactly
// one double. A hyphen can separate the ends because ratio_of keeps both from going below 0.
std::string measure_text(const Measure& measure, const char* format) {
    std::string text;
    char pattern[64];
    if (!std::isfinite(measure.interval.high)) {
        std::snprintf(pattern, sizeof pattern, "%s (-)", format); // fewer than two runs
        append_format(text, pattern, measure.value);
        return text;
    }
    std::snprintf(pattern, sizeof pattern, "%s (%s-%s)", format, format, format);
    append_format(text, pattern, measure.value, measure.interval.low, measure.interval.high);
    return text;
}

// A line of columns 19 wide, one space apart, the last as long as it is.
void append_columns(std::string& text, const std::vector<std::string>& columns) {
    // Stops one short of the last column, which is added without padding so that lines don't end
    // in spaces. There must be at least one column, as back() needs one.
    for (std::size_t column = 0; column + 1 < columns.size(); ++column) {
        append_format(text, "%-19s ", columns[column].c_str());
    }
    text += columns.back() + '\n';
}

void append_count_line(std::string& text, const char* what, const Histogram& values) {
    append_format(text, "%s: mean %.1f, median %.1f, 90th percentile %.1f\n", what, mean_of(values),
                  quantile_of(values, 0.5), quantile_of(values, 0.9));
}

void append_selection(std::string& text, const StudyTotals& totals) {
    // Every organism is in one of the three groups of any trait.
    std::int64_t censored = 0, ended = 0, living = 0;
    for (const GroupTotals& group : totals.selection[0]) {
        censored += group.censored_lives;
        ended += group.ended_lives;
        living += group.living_at_end;
    }
    text += '\n';
    // These words go straight to append_wrapped, which formats nothing, so a single % prints as it
    // is. Paragraphs that pass through append_format first need %% instead.
    append_wrapped(text, "crude figures: ",
                   "the children born with each trait against those born without it, over every "
                   "frame of every run, finished contests or not, with 95 % intervals over runs "
                   "(organisms of one run share its table: the runs are the independent units). "
                   "They set side by side organisms that lived at other moments, in fuller or "
                   "emptier tables, and lives cut short by the run's end, so the verdicts follow "
                   "the measures against the control further down instead:",
                   2);
    append_wrapped(text, "  deaths per 1,000 fertile frames: ",
                   "frames an organism begins alive and is fertile after the countdown, the only "
                   "frames in which it can be killed",
                   4);
    append_wrapped(text, "  children per 1,000 frames alive: ",
                   "every frame an organism begins alive, fertile or not; a child counts for both "
                   "of its parents",
                   4);
    std::string words;
    append_format(words,
                  "per life that ended by the last frame, killed or at its contest's survivor "
                  "screen (%lld lives); the %lld lives still running then are left out",
                  static_cast<long long>(ended), static_cast<long long>(censored));
    append_wrapped(text, "  lifetime children: ", words, 4);
    // append_format adds to what the string already holds; without the clear the next paragraph
    // would begin with this one's text.
    words.clear();
    append_format(words,
                  "per cent of carriers among the %lld organisms alive after the runs' last frame "
                  "(founders count as non-carriers)",
                  static_cast<long long>(living));
    append_wrapped(text, "  share at the end: ", words, 4);
    // Shared by the heading and the rows below it, which keeps their columns aligned.
    const char* const row = "  %-33s %-21s %s\n";
    append_format(text, row, "", "carriers", "non-carriers");
    // Each entry names a figure by pointer to member, so the same three rows, with the same
    // precision, serve the traits, the pool of shadows and the founders.
    const struct {
        const char* name;
        Measure GroupMeasures::*measure;
        const char* format;
    } lines[] = {
        {"deaths per 1,000 fertile frames", &GroupMeasures::deaths_per_1000_fertile_frames, "%.2f"},
        {"children per 1,000 frames alive", &GroupMeasures::children_per_1000_frames, "%.2f"},
        {"lifetime children", &GroupMeasures::lifetime_children, "%.3f"},
    };
    for (int h = 0; h < trait_count; ++h) {
        const TraitMeasures m = measures_of(totals.selection[h], totals.seeds);
        const auto& g = m.groups;
        append_format(text, "%d %s\n", h, trait_descriptions[h].effect);
        for (const auto& line : lines) {
            append_format(text, row, line.name,
                          measure_text(g[carriers].*line.measure, line.format).c_str(),
                          measure_text(g[non_carriers].*line.measure, line.format).c_str());
        }
        // One column is enough here: the share is already carriers against all the living. The
        // string from measure_text is a temporary that lasts until the call ends, so its c_str()
        // must not be kept beyond it.
        append_format(text, "  %-33s %s\n", "share at the end, per cent",
                      living > 0 ? measure_text(m.share_at_end, "%.1f").c_str() : "-");
    }
    // Pooling counts an organism once per shadow in numerator and denominator alike, so the ratios
    // stay on the same scale as a single trait's. The living counted from trait 0 still serve
    // below, where they are only tested for being above 0.
    const TraitMeasures pooled = measures_of(totals.control.crude, totals.seeds);
    append_format(text, "control, the pool of %d shadows (each organism once for each)\n",
                  shadow_count);
    for (const auto& line : lines) {
        append_format(text, row, line.name,
                      measure_text(pooled.groups[carriers].*line.measure, line.format).c_str(),
                      measure_text(pooled.groups[non_carriers].*line.measure, line.format).c_str());
    }
    append_format(text, "  %-33s %s\n", "share at the end, per cent",
                  living > 0 ? measure_text(pooled.share_at_end, "%.1f").c_str() : "-");
    // Founders carry no trait: their figures are the same for every trait.
    const GroupMeasures founder = measures_of(totals.selection[0], totals.seeds).groups[founders];
    text += "founders, who start in an empty table and carry no trait\n";
    for (const auto& line : lines) {
        append_format(text, "  %-33s %s\n", line.name,
                      measure_text(founder.*line.measure, line.format).c_str());
    }
}

// "1.012 (1.003, 1.021)", or with signs: a figure and its 95 % interval; "-" when undefined.
std::string figure_text(double value, const Interval& interval, const char* format) {
    std::string text;
    // Covers NaN as well as infinity, so an undefined ratio never reaches the number format.
    if (!std::isfinite(value)) {
        return "-";
    }
    char pattern[64];
    if (!std::isfinite(interval.low) || !std::isfinite(interval.high)) {
        std::snprintf(pattern, sizeof pattern, "%s (-)", format); // fewer than two runs
        append_format(text, pattern, value);
        return text;
    }
    // A comma parts the ends here, not the hyphen of measure_text, because these figures can be
    // negative: "+0.012 (-0.003, +0.027)" would be hard to read with one.
    std::snprintf(pattern, sizeof pattern, "%s (%s, %s)", format, format, format);
    append_format(text, pattern, value, interval.low, interval.high);
    return text;
}

// One trait's (or the control's) measures against the control, a line each.
void append_control_rows(std::string& text, const ControlMeasures& m, bool pooled) {
    // The figure members are references into m, which outlives the table. Ratios and shares print
    // without a sign but their differences with one; s can fall on either side of 0 and is signed
    // in both.
    const struct {
        const char* name;
        const Comparison& figure;
        const char* format;
        const char* signed_format;
    } rows[] = {
        {"deaths, same frame", m.deaths, "%.3f", "%+.3f"},
        {"children, same frame", m.children, "%.3f", "%+.3f"},
        {"lifetime, littermates", m.littermates, "%.3f", "%+.3f"},
        {"s per generation", m.selection, "%+.3f", "%+.3f"},
        {"share at the end, %", m.share_at_end, "%.1f", "%+.1f"},
    };
    for (const auto& r : rows) {
        std::string control = "-";
        std::string difference;
        // The pool is itself the control, so it has nothing to be set against. For a trait without
        // a finite control figure the control column keeps its dash and the difference stays
        // blank.
        if (!pooled && std::isfinite(r.figure.control)) {
            control.clear();
            append_format(control, r.format, r.figure.control);
            // Only the difference itself is taken here: 1.012 against 1.002 prints as +0.010. Its
            // interval comes ready in the comparison and can't be had by subtracting the ends of
            // the other intervals.
            difference = figure_text(r.figure.value - r.figure.control, r.figure.difference,
                                     r.signed_format);
        }
        const std::string figure = figure_text(r.figure.value, r.figure.interval, r.format);
        if (pooled) {
            append_format(text, "  %-22s %s\n", r.name, figure.c_str());
            continue;
        }
        // The widths 22, 23 and 7 repeat those of the heading line in append_control; change them
        // together.
        append_format(text, "  %-22s %-23s %-7s %s\n", r.name, figure.c_str(), control.c_str(),
                      difference.c_str());
    }
    append_format(text,
                  "    (lifetime children: carriers %.3f, their littermates without it %.3f)\n",
                  m.littermate_carriers, m.littermate_non_carriers);
}

void append_control(std::string& text, const StudyTotals& totals) {
    const ControlTotals& control = totals.control;
    text += '\n';
    std::string words;
    append_format(words,
                  "%d shadow traits are inherited exactly as the traits are, from a generator of "
                  "the lab's own, and do nothing: what they show is what chance and the "
                  "inheritance rule alone give. Each measure sets carriers beside non-carriers of "
                  "the same moment, so that crowding and the run's end weigh on both alike, and "
                  "each trait is held against the pool of shadows, a shadow against the others, "
                  "with 95 %% intervals over runs:",
                  shadow_count);
    append_wrapped(text, "against the control: ", words, 2);
    append_wrapped(text, "  deaths, same frame: ",
                   "the Mantel-Haenszel rate ratio of deaths per fertile frame, carriers to "
                   "non-carriers among the children alive and fertile in the same frame of the "
                   "same run",
                   4);
    append_wrapped(text, "  children, same frame: ", "the same for children per fertile frame", 4);
    words.clear();
    // The 1000000 passed at the end repeats follow_up_limit of lab/study_run.cpp, which is private
    // to that file. If the limit changes there, this number has to change too, or the paragraph
    // misstates which litters were left out.
    append_format(words,
                  "lifetime children of carriers against their littermates without the trait "
                  "(children of the same mating), the Mantel-Haenszel ratio over litters, over "
                  "complete lives: the runs went on past their last frame, unrecorded, until "
                  "every child born by then had been killed or seen its contest end (%lld "
                  "litters, %lld more frames in all; %lld litters with a member still alive "
                  "%d frames after a run's last are left out)",
                  static_cast<long long>(control.litters),
                  static_cast<long long>(control.followed_frames),
                  static_cast<long long>(control.unfinished_litters), 1000000);
    append_wrapped(text, "  lifetime, littermates: ", words, 4);
    words.clear();
    // With s = 0 the equation gives p = 1/8 + 3/4 p, so p = 1/2: inheritance alone settles at half
    // carriers. An s of 0.1 moves the balance to a p of about 0.57.
    append_format(words,
                  "the s that holds p in balance with the inheritance rule's pull, p = 1/8 + 3/4 "
                  "p (1 + s) / (1 + s p), p the carriers' share of the children of generation %d "
                  "and later",
                  static_cast<int>(late_generation));
    append_wrapped(text, "  s per generation: ", words, 4);
    append_wrapped(text, "  share at the end: ",
                   "per cent of carriers among the living after the last frame", 4);
    append_wrapped(text, "  verdict: ", verdict_rule, 4);
    append_format(text, "  %-22s %-23s %-7s %s\n", "", "trait", "control", "difference");
    // Only the real traits get rows of their own; the shadows appear pooled below them.
    for (int h = 0; h < trait_count; ++h) {
        const ControlMeasures m = control_measures(control, h);
        append_format(text, "%d %s: %s\n", h, trait_descriptions[h].effect,
                      verdict_text(m.verdict));
        append_control_rows(text, m, false);
    }
    const ControlMeasures pooled = pooled_control_measures(control);
    // Shadows do nothing, so any verdict they draw is chance at work. Their counts tell the reader
    // how much weight a single trait's verdict can bear.
    const ShadowVerdicts shadows = shadow_verdicts(control);
    append_format(text, "control, the pool of %d shadows: %s\n", shadow_count,
                  verdict_text(pooled.verdict));
    append_control_rows(text, pooled, true);
    words.clear();
    append_format(words,
                  "its verdict is its first shadow's against the other %d; of the %d shadows, "
                  "each against the others, %d came out selected for and %d selected against",
                  shadow_count - 1, shadow_count, shadows.selected_for, shadows.selected_against);
    append_wrapped(text, "  ", words, 2);
}

void append_descent(std::string& text, const StudyTotals& totals) {
    // Also guards the rbegin() below, which needs at least one entry in the histogram of
    // generations.
    if (totals.survivors == 0) {
        return;
    }
    append_format(text, "survivors by the founder slot they descend from:");
    for (std::size_t slot = 0; slot < totals.survivors_by_founder.size(); ++slot) {
        // The last slot ends the line and the others are followed by a comma, so the slots share
        // one line.
        append_format(text, " %zu: %.1f %%%s", slot,
                      percent(totals.survivors_by_founder[slot], totals.survivors),
                      slot + 1 < totals.survivors_by_founder.size() ? "," : "\n");
    }
    // The map is ordered by generation, so its last key is the highest.
    const auto max_generation = totals.survivor_generations.rbegin()->first;
    append_format(
        text,
        "survivors' generation (0 for a founder): mean %.1f, median %.1f, 90th "
        "percentile %.1f, highest %lld\n",
        mean_of(totals.survivor_generations), quantile_of(totals.survivor_generations, 0.5),
        quantile_of(totals.survivor_generations, 0.9), static_cast<long long>(max_generation));
}

} // namespace

std::string summary_text(const StudyTotals& totals) {
    std::string text;
    // A single run is worded apart, to avoid a range such as 5-5 and "1 runs".
    if (totals.seeds == 1) {
        append_format(text, "seeds: %u (1 run)\n", static_cast<unsigned>(totals.first_seed));
    } else {
        append_format(text, "seeds: %u-%u (%lld runs)\n", static_cast<unsigned>(totals.first_seed),
                      static_cast<unsigned>(totals.last_seed),
                      static_cast<long long>(totals.seeds));
    }
    append_format(text, "frames: %lld normal frames per run\n",
                  static_cast<long long>(totals.frames));
    // An empty description means there is nothing to say about the rules, and the line is left
    // out.
    if (const std::string variant = variant::describe_rules(totals.variant); !variant.empty()) {
        text += "rules: " + variant + "\n";
    }
    const std::int64_t finished = totals.finished();
    // Closes the bracket that the prefix given to append_wrapped opens.
    std::string finished_line;
    append_format(finished_line,
                  "%lld more were still running when their run ended; only the crude figures and "
                  "the measures against the control count them)",
                  static_cast<long long>(totals.unfinished));
    append_wrapped(text, "finished contests: " + std::to_string(finished) + " (", finished_line, 2);
    append_selection(text, totals);
    append_control(text, totals);
    text += '\n';
    // Everything below describes finished contests only. The crude and control sections come
    // before this return because they also count contests still running.
    if (finished == 0) {
        text += "no contest finished: run more frames to learn how contests end\n";
        return text;
    }
    append_count_line(text, "finished contests' length in frames", totals.lengths);
    append_count_line(text, "births per finished contest", totals.births);
    append_count_line(text, "deaths per finished contest", totals.deaths);
    append_format(
        text, "finished contests with a survivor: %.1f %% (%lld of %lld), of them founders: %lld\n",
        percent(totals.survivors, finished), static_cast<long long>(totals.survivors),
        static_cast<long long>(finished), static_cast<long long>(totals.founder_survivors));
    append_descent(text, totals);
    // A survivor is either a founder or was born in its contest: 40 survivors with 3 founders
    // among them leave 37.
    const std::int64_t child_survivors = totals.survivors - totals.founder_survivors;
    append_format(text,
                  "\nsurvivors of finished contests, descriptive only (which contests finish\n"
                  "  depends on what happens in them, so these shares are no test of selection):\n"
                  "  per cent that carry each trait, with 95 %% intervals, among the %lld\n"
                  "  children born, the %lld survivors and the %lld of these that were born in\n"
                  "  their contest\n",
                  static_cast<long long>(totals.children), static_cast<long long>(totals.survivors),
                  static_cast<long long>(child_survivors));
    std::vector<std::string> headings = {"trait"};
    // The headings and the cells of each row come from the same table in the same order, so a
    // group added there shows up in both.
    for (const TraitShareGroup& group : trait_share_groups) {
        headings.emplace_back(group.heading);
    }
    append_columns(text, headings);
    for (int h = 0; h < trait_count; ++h) {
        // Starts with one empty cell for append_format to write the trait's number and effect
        // into; the shares are pushed after it.
        std::vector<std::string> row(1);
        append_format(row[0], "%d %s", h, trait_descriptions[h].effect);
        for (const TraitShareGroup& group : trait_share_groups) {
            // The brackets around totals.*group.carriers are needed, since [] binds tighter than
            // .* does. A group that counts no organisms gets a dash from share_with_interval.
            row.push_back(share_with_interval((totals.*group.carriers)[h], group.of(totals)));
        }
        append_columns(text, row);
    }
    return text;
}

} // namespace lab
