#include "lab/study_summary.h"

#include "lab/study_statistics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace lab {

void StudyTotals::add(const ContestRecord& contest) {
    if (!contest.finished) {
        ++unfinished;
        return;
    }
    lengths.push_back(contest.frames);
    births.push_back(contest.births);
    deaths.push_back(contest.deaths);
    children += contest.births;
    for (int h = 0; h < trait_count; ++h) {
        children_with_trait[h] += contest.births_with_trait[h];
    }
    if (contest.has_survivor) {
        ++survivors;
        founder_survivors += contest.survivor.founder ? 1 : 0;
        for (int h = 0; h < trait_count; ++h) {
            const int carries = contest.survivor.trait[h] ? 1 : 0;
            survivors_with_trait[h] += carries;
            child_survivors_with_trait[h] += contest.survivor.founder ? 0 : carries;
        }
    }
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

// Selection shows as intervals that do not overlap; overlapping ones settle nothing.
const char* verdict(std::int64_t born_hits, std::int64_t born, std::int64_t survivor_hits,
                    std::int64_t survivors) {
    if (born == 0 || survivors == 0) {
        return "";
    }
    const Interval at_birth = wilson_interval(born_hits, born);
    const Interval among_survivors = wilson_interval(survivor_hits, survivors);
    if (among_survivors.low > at_birth.high) {
        return "selected for";
    }
    if (among_survivors.high < at_birth.low) {
        return "selected against";
    }
    return "no clear difference";
}

void append_count_line(std::string& text, const char* what, std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    append_format(text, "%s: mean %.1f, median %.1f, 90th percentile %.1f\n", what, mean_of(values),
                  quantile_of_sorted(values, 0.5), quantile_of_sorted(values, 0.9));
}

} // namespace

std::string summary_text(const StudyTotals& totals) {
    std::string text;
    append_format(text, "seeds: %u-%u (%lld runs)\n", static_cast<unsigned>(totals.first_seed),
                  static_cast<unsigned>(totals.last_seed), static_cast<long long>(totals.seeds));
    append_format(text, "frames: %lld normal frames per run\n",
                  static_cast<long long>(totals.frames));
    const auto finished = static_cast<std::int64_t>(totals.lengths.size());
    append_format(text,
                  "contests finished: %lld (%lld more were still running when their run ended; "
                  "they are left out below)\n",
                  static_cast<long long>(finished), static_cast<long long>(totals.unfinished));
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
    const std::int64_t child_survivors = totals.survivors - totals.founder_survivors;
    append_format(text,
                  "\ntraits: per cent that carry each, with 95 %% confidence intervals, among\n"
                  "  the %lld children born, the %lld survivors and the %lld of these that were\n"
                  "  born in their contest (founders carry no trait); the verdict compares\n"
                  "  children born with surviving children\n",
                  static_cast<long long>(totals.children), static_cast<long long>(totals.survivors),
                  static_cast<long long>(child_survivors));
    append_format(text, "%-19s %-19s %-19s %-19s %s\n", "trait", "children born", "survivors",
                  "surviving children", "verdict");
    for (int h = 0; h < trait_count; ++h) {
        std::string name;
        append_format(name, "%d %s", h, trait_effects[h]);
        append_format(
            text, "%-19s %-19s %-19s %-19s %s\n", name.c_str(),
            share_with_interval(totals.children_with_trait[h], totals.children).c_str(),
            share_with_interval(totals.survivors_with_trait[h], totals.survivors).c_str(),
            share_with_interval(totals.child_survivors_with_trait[h], child_survivors).c_str(),
            verdict(totals.children_with_trait[h], totals.children,
                    totals.child_survivors_with_trait[h], child_survivors));
    }
    return text;
}

} // namespace lab
