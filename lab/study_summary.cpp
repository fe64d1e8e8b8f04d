#include "lab/study_summary.h"

#include "organism/traits.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace lab {

namespace {

Measure ratio_of(std::int64_t runs, std::int64_t a, std::int64_t b, const RatioSums& sums,
                 double scale) {
    const Interval interval = ratio_interval(runs, a, b, sums);
    const double value = b > 0 ? scale * static_cast<double>(a) / static_cast<double>(b) : 0.0;
    // Every figure is a count over a count: none is below 0.
    return {value, {std::fmax(0.0, scale * interval.low), scale * interval.high}};
}

bool above(const Interval& a, const Interval& b) {
    return a.low > b.high;
}

} // namespace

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
    const std::int64_t carrying = groups[carriers].living_at_end;
    const std::int64_t living =
        carrying + groups[non_carriers].living_at_end + groups[founders].living_at_end;
    measures.share_at_end = ratio_of(runs, carrying, living, groups[carriers].share_at_end, 100);
    measures.share_at_end.interval.high = std::fmin(100.0, measures.share_at_end.interval.high);

    const Interval& with = measures.groups[carriers].lifetime_children.interval;
    const Interval& without = measures.groups[non_carriers].lifetime_children.interval;
    const Interval& share = measures.share_at_end.interval;
    if (above(with, without) && share.low > 50) {
        measures.verdict = Verdict::selected_for;
    } else if (above(without, with) && share.high < 50) {
        measures.verdict = Verdict::selected_against;
    }
    return measures;
}

Verdict verdict_of(const TraitGroups& groups, std::int64_t runs) {
    return measures_of(groups, runs).verdict;
}

const char* verdict_text(Verdict verdict) {
    switch (verdict) {
    case Verdict::selected_for: return "selected for";
    case Verdict::selected_against: return "selected against";
    case Verdict::inconclusive: return "inconclusive";
    }
    return "inconclusive";
}

namespace {

void append_format(std::string& text, const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0) {
        text.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
}

// Appends `line` followed by `words`, broken at spaces into lines of at most `width` columns, each
// line after the first indented by `indent` spaces, as the summary's other paragraphs are.
void append_wrapped(std::string& text, std::string line, const std::string& words,
                    std::size_t indent, std::size_t width = 80) {
    bool line_has_words = false;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) {
            end = words.size();
        }
        const std::string word = words.substr(at, end - at);
        at = end + 1;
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
    if (trials == 0) {
        return "-";
    }
    const Interval interval = wilson_interval(hits, trials);
    std::string text;
    append_format(text, "%4.1f (%.1f-%.1f)", percent(hits, trials), 100 * interval.low,
                  100 * interval.high);
    return text;
}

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
    append_wrapped(text, "selection: ",
                   "the children born with each trait against those born without it, over every "
                   "frame of every run, finished contests or not, with 95 % intervals over runs "
                   "(organisms of one run share its table: the runs are the independent units); "
                   "founders carry no trait and start in an empty table, so they meet, mate and "
                   "die at rates of their own and are shown apart:",
                   2);
    append_wrapped(text, "  deaths per 1,000 fertile frames: ",
                   "frames an organism begins alive and is fertile after the countdown, the only "
                   "frames in which it can be killed",
                   4);
    append_wrapped(text, "  children per 1,000 frames: ",
                   "frames an organism begins alive; a child counts for both of its parents", 4);
    std::string words;
    append_format(words,
                  "per life that ended, killed or at its contest's survivor screen (%lld lives); "
                  "the %lld lives still running when their run stopped are censored and left out",
                  static_cast<long long>(ended), static_cast<long long>(censored));
    append_wrapped(text, "  lifetime children: ", words, 4);
    words.clear();
    append_format(words,
                  "carriers among the %lld organisms alive after the runs' last frame (founders "
                  "count as non-carriers), against the 50 %% that inheritance alone tends to",
                  static_cast<long long>(living));
    append_wrapped(text, "  share at the end: ", words, 4);
    append_wrapped(text, "  verdict: ", verdict_rule, 4);
    const char* const row = "  %-33s %-21s %-21s %s\n";
    append_format(text, row, "", "carriers", "non-carriers", "founders");
    for (int h = 0; h < trait_count; ++h) {
        const TraitMeasures m = measures_of(totals.selection[h], totals.seeds);
        const auto& g = m.groups;
        append_format(text, "%d %s: %s\n", h, trait_descriptions[h].effect,
                      verdict_text(m.verdict));
        const struct {
            const char* name;
            Measure GroupMeasures::*measure;
            const char* format;
        } lines[] = {
            {"deaths per 1,000 fertile frames", &GroupMeasures::deaths_per_1000_fertile_frames,
             "%.2f"},
            {"children per 1,000 frames", &GroupMeasures::children_per_1000_frames, "%.2f"},
            {"lifetime children", &GroupMeasures::lifetime_children, "%.3f"},
        };
        for (const auto& line : lines) {
            append_format(text, row, line.name,
                          measure_text(g[carriers].*line.measure, line.format).c_str(),
                          measure_text(g[non_carriers].*line.measure, line.format).c_str(),
                          measure_text(g[founders].*line.measure, line.format).c_str());
        }
        append_format(text, "  %-33s %s\n", "share at the end (%)",
                      living > 0 ? (measure_text(m.share_at_end, "%.1f") + " %").c_str() : "-");
    }
}

void append_descent(std::string& text, const StudyTotals& totals) {
    if (totals.survivors == 0) {
        return;
    }
    append_format(text, "survivors by the founder slot they descend from:");
    for (std::size_t slot = 0; slot < totals.survivors_by_founder.size(); ++slot) {
        append_format(text, " %zu: %.1f %%%s", slot,
                      percent(totals.survivors_by_founder[slot], totals.survivors),
                      slot + 1 < totals.survivors_by_founder.size() ? "," : "\n");
    }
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
    append_format(text, "seeds: %u-%u (%lld runs)\n", static_cast<unsigned>(totals.first_seed),
                  static_cast<unsigned>(totals.last_seed), static_cast<long long>(totals.seeds));
    append_format(text, "frames: %lld normal frames per run\n",
                  static_cast<long long>(totals.frames));
    const std::int64_t finished = totals.finished();
    std::string finished_line;
    append_format(finished_line,
                  "%lld more were still running when their run ended; only the selection figures "
                  "count them)",
                  static_cast<long long>(totals.unfinished));
    append_wrapped(text, "contests finished: " + std::to_string(finished) + " (", finished_line, 2);
    append_selection(text, totals);
    text += '\n';
    if (finished == 0) {
        text += "no contest finished: run more frames to learn how contests end\n";
        return text;
    }
    append_count_line(text, "contest length in frames", totals.lengths);
    append_count_line(text, "births per contest", totals.births);
    append_count_line(text, "deaths per contest", totals.deaths);
    append_format(
        text, "contests with a survivor: %.1f %% (%lld of %lld), of them founders: %lld\n",
        percent(totals.survivors, finished), static_cast<long long>(totals.survivors),
        static_cast<long long>(finished), static_cast<long long>(totals.founder_survivors));
    append_descent(text, totals);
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
    for (const TraitShareGroup& group : trait_share_groups) {
        headings.emplace_back(group.heading);
    }
    append_columns(text, headings);
    for (int h = 0; h < trait_count; ++h) {
        std::vector<std::string> row(1);
        append_format(row[0], "%d %s", h, trait_descriptions[h].effect);
        for (const TraitShareGroup& group : trait_share_groups) {
            row.push_back(share_with_interval((totals.*group.carriers)[h], group.of(totals)));
        }
        append_columns(text, row);
    }
    return text;
}

} // namespace lab
