/*
 * Draws PNG charts with PLplot: four for a study and one for a sweep. A drawing function builds a
 * Chart on a temporary file name, has frame() set the axes, plots in the units of those axes and
 * adds a legend. Destroying the Chart ends the PLplot session, and after that the file is checked
 * for content. Colour, line style and width are PLplot's global state and stay set from call to
 * call, so the order of calls matters and two charts cannot be drawn at once. Three of the study
 * charts read through data.totals, which must therefore be set before draw_study_charts is called.
 */
#include "lab/study_plots.h"

#include "organism/traits.h"
#include "platform/screen.h"

#include "lab/output_file.h"
#include "lab/study_statistics.h"

#include <plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lab {

namespace {

constexpr const char* png_device = "pngcairo";
constexpr PLINT chart_width = 1000;
constexpr PLINT chart_height = 600;

// Our own colour map: PLplot's default one starts with a black background and red ink.
enum Colour : PLINT {
    // PLplot takes colour 0 as the page background, so the white must keep this index.
    paper = 0,
    ink = 1,
    faint = 2,
    population_line = 3,
    first_share_group = 4, // one colour for each of trait_share_groups
    first_trait = 7,       // four trait colours follow, those of the marks on the screen
    contest_bars = first_share_group + 1,
};

// Fills the colour table that the enum indexes. The last index used is first_trait + trait_count -
// 1, 10 with four traits, and has to stay below the 16 entries reserved here.
void set_colours() {
    plscmap0n(16);
    plscol0(paper, 255, 255, 255);
    plscol0(ink, 0, 0, 0);
    plscol0(faint, 150, 150, 150);
    plscol0(population_line, 0, 100, 60);
    // A further share group would run into the trait colours: 4 + 3 groups = 7, the value of
    // first_trait.
    static_assert(first_share_group + std::size(trait_share_groups) == first_trait);
    plscol0(first_share_group + 0, 150, 180, 225);
    plscol0(first_share_group + 1, 30, 70, 150);
    plscol0(first_share_group + 2, 230, 140, 30);
    for (int h = 0; h < trait_count; ++h) {
        const platform::Rgb& mark =
            platform::palette[static_cast<std::size_t>(trait_descriptions[h].color)];
        plscol0(first_trait + h, mark.red, mark.green, mark.blue);
    }
}

// One chart: a PNG page whose frame and labels are drawn in `ink` on white.
class Chart {
  public:
    // The device, file name, page size and colours have to be set before plinit, which opens the
    // page with them. pladv then moves to the page, and only on a page can the viewport be placed:
    // here 870 of the 1000 pixels across and 402 of the 600 down.
    explicit Chart(const std::string& temporary) {
        plsdev(png_device);
        plsfnam(temporary.c_str());
        plspage(0, 0, chart_width, chart_height, 0, 0);
        set_colours();
        plinit();
        pladv(0);
        plschr(0, 1.1);
        // Room on the left for the axis label, above for the title and a one-row legend.
        plvpor(0.1, 0.97, 0.13, 0.8);
    }
    // Ends the session and closes the PNG, so the file is complete only once the Chart is gone.
    ~Chart() { plend(); }
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    // Sets the window that maps data units to the viewport, so it has to come before anything is
    // plotted. The minimum and maximum of an axis must differ. Tick spacing is left to PLplot by
    // the zeros given to plbox.
    void frame(PLFLT x_min, PLFLT x_max, PLFLT y_min, PLFLT y_max, const char* x_options,
               const char* x_label, const char* y_label, const char* title) {
        plwind(x_min, x_max, y_min, y_max);
        plcol0(ink);
        plwidth(1);
        plbox(x_options, 0, 0, "bcnstv", 0, 0);
        pllab(x_label, y_label, "");
        plschr(0, 1.3);
        // Drawn here and not by pllab, so that it stands 5 character heights above the frame and
        // leaves the gap that legend() fills.
        plmtex("t", 5.0, 0.5, 0.5, title);
        plschr(0, 1.1);
    }
};

// `text` is borrowed: the string must live until legend() has returned.
struct LegendEntry {
    const char* text;
    PLINT colour;
    PLINT line_style; // 0 for a filled box instead of a line
};

// Between the title and the chart, so that it never hides a line.
void legend(const std::vector<LegendEntry>& entries) {
    // There must be at least one entry, as the row count below divides by the number of columns.
    const auto count = static_cast<PLINT>(entries.size());
    std::vector<PLINT> options, text_colours, colours, styles, patterns;
    std::vector<PLFLT> widths, scales;
    std::vector<const char*> texts;
    for (const LegendEntry& entry : entries) {
        // pllegend takes parallel arrays, one element per entry, and this option decides whether
        // the box or the line attributes of an entry are used. That is why colours and widths are
        // passed to it twice.
        options.push_back(entry.line_style > 0 ? PL_LEGEND_LINE : PL_LEGEND_COLOR_BOX);
        text_colours.push_back(ink);
        colours.push_back(entry.colour);
        // A box has style 0, which is no line style of PLplot, so it is raised to 1.
        styles.push_back(std::max<PLINT>(entry.line_style, 1));
        patterns.push_back(0);
        widths.push_back(2.5);
        scales.push_back(0.8);
        texts.push_back(entry.text);
    }
    PLFLT width = 0;
    PLFLT height = 0;
    // Four entries would not fit in one row: two rows of two.
    const PLINT columns = count > 3 ? (count + 1) / 2 : count;
    // Rounded up, so that an odd entry gets its row: 5 entries make 3 columns and (5 + 3 - 1) / 3
    // = 2 rows.
    const PLINT rows = (count + columns - 1) / columns;
    pllegend(&width, &height, PL_LEGEND_ROW_MAJOR, PL_POSITION_TOP | PL_POSITION_OUTSIDE, 0.0, 0.01,
             0.05, paper, ink, 1, rows, columns, count, options.data(), 1.0, 0.9, 2.0, 0.0,
             text_colours.data(), texts.data(), colours.data(), patterns.data(), scales.data(),
             widths.data(), colours.data(), styles.data(), widths.data(), nullptr, nullptr, nullptr,
             nullptr);
}

// The last bin may be cut short by the end of the run. With 25000 frames in bins of 3, bin 8333
// starts at 24999 and holds min(3, 1) = 1 frame. The bin must start before data.frames, or the
// result is not positive.
std::int64_t frames_in_bin(const ChartData& data, std::size_t bin) {
    const std::int64_t start = static_cast<std::int64_t>(bin) * data.bin_frames;
    return std::min(data.bin_frames, data.frames - start);
}

// Counts frames from 1: bin 0 of 3 frames covers frames 1 to 3 and gives 0 + (3 + 1) / 2 = 2. Bins
// of one frame land on the frame number itself, and a short last bin on the middle of what it
// holds.
PLFLT bin_middle(const ChartData& data, std::size_t bin) {
    return static_cast<PLFLT>(static_cast<std::int64_t>(bin) * data.bin_frames) +
           static_cast<PLFLT>(frames_in_bin(data, bin) + 1) / 2;
}

// Plots the first seed's run alone. The contest starts are drawn first, so that the population
// line lies on top of them.
void draw_population(const std::string& temporary, const ChartData& data) {
    Chart chart(temporary);
    char title[96];
    std::snprintf(title, sizeof title, "Living organisms over time, seed %u",
                  static_cast<unsigned>(data.first_seed));
    const char* y_label =
        data.bin_frames > 1 ? "living organisms (mean of each stretch)" : "living organisms";
    chart.frame(0, static_cast<PLFLT>(data.frames), 0, 31, "bcnst", "frame", y_label, title);
    plcol0(faint);
    pllsty(2);
    for (std::int64_t start : data.first_seed_contest_starts) {
        const PLFLT x[] = {static_cast<PLFLT>(start), static_cast<PLFLT>(start)};
        // The full height of the chart: 31 has to match the upper limit given to frame().
        const PLFLT y[] = {0, 31};
        plline(2, x, y);
    }
    // Back to solid, or the population line would be dashed as well.
    pllsty(1);
    std::vector<PLFLT> x, y;
    for (std::size_t bin = 0; bin < data.first_seed_living.size(); ++bin) {
        x.push_back(bin_middle(data, bin));
        // A bin holds the sum over its frames, so dividing by the frames it really has gives the
        // mean: a sum of 60 over 3 frames plots as 20. Dividing by bin_frames would make a short
        // last bin dip.
        y.push_back(static_cast<PLFLT>(data.first_seed_living[bin].population) /
                    static_cast<PLFLT>(frames_in_bin(data, bin)));
    }
    plcol0(population_line);
    plwidth(1.5);
    plline(static_cast<PLINT>(x.size()), x.data(), y.data());
    legend({{"living organisms", population_line, 1}, {"a new contest starts", faint, 2}});
}

// Pools the runs by dividing summed carriers by summed population, so that a run counts by how
// many organisms it had alive. Runs with 1 carrier of 2 and 3 of 18 give 4 / 20 = 20 %, not the
// mean of their two percentages.
void draw_traits_over_time(const std::string& temporary, const ChartData& data) {
    Chart chart(temporary);
    char title[96];
    std::snprintf(title, sizeof title, "Traits among the living over time, %lld runs pooled",
                  static_cast<long long>(data.totals->seeds));
    chart.frame(0, static_cast<PLFLT>(data.frames), 0, 100, "bcnst", "frame",
                "carriers among the living (%)", title);
    // Declared outside the loop because the legend entries point into it until legend() is called.
    char names[trait_count][48];
    std::vector<LegendEntry> entries;
    for (int h = 0; h < trait_count; ++h) {
        std::vector<PLFLT> x, y;
        for (std::size_t bin = 0; bin < data.all_living.size(); ++bin) {
            const LivingTotals& living = data.all_living[bin];
            // With nobody alive there is no share to compute. The bin gets no point, and the line
            // runs straight from its neighbour before to the one after.
            if (living.population > 0) {
                x.push_back(bin_middle(data, bin));
                y.push_back(100.0 * static_cast<PLFLT>(living.carriers[h]) /
                            static_cast<PLFLT>(living.population));
            }
        }
        plcol0(first_trait + h);
        plwidth(2);
        plline(static_cast<PLINT>(x.size()), x.data(), y.data());
        std::snprintf(names[h], sizeof names[h], "trait %d: %s", h, trait_descriptions[h].effect);
        entries.push_back({names[h], first_trait + h, 1});
    }
    legend(entries);
}

// Fills a box standing on zero, in data units. It leaves `colour` as the current colour, so
// whatever is drawn next must set its own.
void draw_bar(PLFLT left, PLFLT right, PLFLT height, PLINT colour) {
    const PLFLT x[] = {left, left, right, right};
    const PLFLT y[] = {0, height, height, 0};
    plcol0(colour);
    plfill(4, x, y);
}

// Sorts the histogram of lengths into 40 bars of equal width that reach at least to the 99th
// percentile.
void draw_contest_lengths(const std::string& temporary, const ChartData& data) {
    Chart chart(temporary);
    const Histogram& lengths = data.totals->lengths;
    const std::int64_t finished = data.totals->finished();
    char title[96];
    std::snprintf(title, sizeof title, "How long contests last, %lld finished contests",
                  static_cast<long long>(finished));
    constexpr int bar_count = 40;
    // The longest few would squeeze every other bar into a corner: the last bar gathers them.
    const double top = lengths.empty() ? 1.0 : std::max(1.0, quantile_of(lengths, 0.99));
    // Whole frames per bar, and at least 1 because top is. A top of 950 gives 23.75, rounded up to
    // 24, so the axis ends at 960.
    const double width = std::ceil(top / bar_count);
    std::vector<std::int64_t> counts(bar_count, 0);
    for (const auto& [length, times] : lengths) {
        // With a width of 24, length 100 falls in bar 4 (96 to 119), while length 2000 would be
        // bar 83 and is put in bar 39, the last.
        const auto bar = static_cast<int>(static_cast<double>(length) / width);
        counts[static_cast<std::size_t>(std::min(bar, bar_count - 1))] += times;
    }
    // With no contests the highest count would be 0 and the axis would have no height, so 1 stands
    // in.
    const std::int64_t highest =
        lengths.empty() ? 1 : *std::max_element(counts.begin(), counts.end());
    chart.frame(0, width * bar_count, 0, static_cast<PLFLT>(highest) * 1.08, "bcnst",
                "contest length (frames); the last bar holds every longer contest",
                "finished contests", title);
    for (int bar = 0; bar < bar_count; ++bar) {
        // Leaves 6 % of the width free on either side, which keeps neighbouring bars apart.
        draw_bar(bar * width + width * 0.06, (bar + 1) * width - width * 0.06,
                 static_cast<PLFLT>(counts[static_cast<std::size_t>(bar)]), contest_bars);
    }
    if (lengths.empty()) {
        plcol0(ink);
        plptex(width * bar_count / 2, 0.5, 1, 0, 0.5, "no contest finished");
    }
}

// Gives each trait one unit of the x axis and draws a bar per group in it, with the interval on
// top.
void draw_trait_shares(const std::string& temporary, const ChartData& data) {
    Chart chart(temporary);
    const StudyTotals& totals = *data.totals;
    char title[128];
    // Which contests finish depends on what happens in them: a picture, not a test of selection.
    std::snprintf(title, sizeof title,
                  "Who carries each trait, %lld finished contests (descriptive)",
                  static_cast<long long>(totals.finished()));
    chart.frame(0, trait_count, 0, 100, "bc", "", "share that carry the trait (%)", title);
    plcol0(ink);
    for (int h = 0; h < trait_count; ++h) {
        char name[16];
        std::snprintf(name, sizeof name, "trait %d", h);
        // plmtex places text by fraction of the frame's width, not in data units: the middle of
        // trait 1 of four is 1.5 / 4 = 0.375.
        plmtex("b", 1.6, (h + 0.5) / trait_count, 0.5, name);
        plmtex("b", 3.0, (h + 0.5) / trait_count, 0.5, trait_descriptions[h].effect);
    }
    // The groups' bars side by side in each trait's column.
    constexpr PLFLT share_group_offsets[] = {0.08, 0.37, 0.66};
    // Bars are 0.26 wide, so these offsets fill 0.08 to 0.34, 0.37 to 0.63 and 0.66 to 0.92 of a
    // column. Another group needs new offsets and a narrower bar.
    static_assert(std::size(share_group_offsets) == std::size(trait_share_groups));
    std::vector<LegendEntry> entries;
    for (std::size_t index = 0; index < std::size(trait_share_groups); ++index) {
        const TraitShareGroup& group = trait_share_groups[index];
        const auto colour = static_cast<PLINT>(first_share_group + index);
        // Added before the check for an empty group, so that the legend names every group even
        // when one has no bars.
        entries.push_back({group.heading, colour, 0});
        const std::int64_t total = group.of(totals);
        // Also keeps the share below from dividing by zero.
        if (total == 0) {
            continue;
        }
        const PLFLT offset = share_group_offsets[index];
        for (int h = 0; h < trait_count; ++h) {
            // `carriers` is a pointer to a member of StudyTotals, which lets one loop read a
            // different array of counts for each group.
            const std::int64_t hits = (totals.*group.carriers)[static_cast<std::size_t>(h)];
            const PLFLT share = 100.0 * static_cast<PLFLT>(hits) / static_cast<PLFLT>(total);
            draw_bar(h + offset, h + offset + 0.26, share, colour);
            const Interval interval = wilson_interval(hits, total);
            const PLFLT x[] = {h + offset + 0.13};
            // The interval comes as fractions and the axis is in percent. A Wilson interval is in
            // general not centred on the share, so both ends are passed on.
            const PLFLT low[] = {100 * interval.low};
            const PLFLT high[] = {100 * interval.high};
            // draw_bar left the bar's own colour set, in which the interval would not show against
            // the bar.
            plcol0(ink);
            plwidth(1.5);
            plerry(1, x, low, high);
        }
    }
    entries.push_back({"95 % interval", ink, 1});
    legend(entries);
}

// On failure file_size returns the largest value of its type, which passes the first test, so the
// error has to be checked too. Call it after the Chart has been destroyed.
bool written(const std::string& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
}

} // namespace

// Fits the x axis to the points of all lines, while y starts at 0 and reaches at least 1. Each
// line needs as many y as x values, since one index walks both.
std::string draw_sweep_chart(const std::string& temporary, const SweepChart& sweep) {
    double x_min = 0, x_max = 1, y_max = 1;
    bool first = true;
    for (const SweepLine& line : sweep.lines) {
        for (std::size_t point = 0; point < line.x.size(); ++point) {
            // The first point replaces the starting 0 and 1, which would otherwise stretch the
            // axis of a sweep from 10 to 60 down to 0.
            x_min = first ? line.x[point] : std::min(x_min, line.x[point]);
            x_max = first ? line.x[point] : std::max(x_max, line.x[point]);
            y_max = std::max(y_max, line.y[point]);
            first = false;
        }
    }
    // A sweep with a single x value would give a window of no width.
    if (x_max == x_min) {
        x_max = x_min + 1;
    }
    // For x from 10 to 60 this is 2, so the axis runs from 8 to 62 and the end points stay clear
    // of the frame.
    const double margin = (x_max - x_min) * 0.04;
    {
        // The block around it ends the Chart, and so closes the file, before written() looks at
        // it.
        Chart chart(temporary);
        chart.frame(x_min - margin, x_max + margin, 0, y_max * 1.08, "bcnst", sweep.x_label.c_str(),
                    sweep.y_label.c_str(), sweep.title.c_str());
        std::vector<LegendEntry> entries;
        static const char* const trait_names[trait_count] = {"trait 0", "trait 1", "trait 2",
                                                             "trait 3"};
        for (int h = 0; h < trait_count; ++h) {
            entries.push_back({trait_names[h], first_trait + h, 1});
        }
        // PLplot has eight predefined line styles. A ninth label would show the same dashes as the
        // first.
        for (std::size_t style = 0; style < sweep.style_labels.size() && style < 8; ++style) {
            entries.push_back(
                {sweep.style_labels[style].c_str(), ink, static_cast<PLINT>(1 + style)});
        }
        for (const SweepLine& line : sweep.lines) {
            std::vector<PLFLT> x(line.x.begin(), line.x.end());
            std::vector<PLFLT> y(line.y.begin(), line.y.end());
            // Wraps round in step with the legend: style 0 gives 1, style 7 gives 8 and style 8
            // gives 1 again. `style` must not be negative, and `trait` must be below trait_count.
            const PLINT style = 1 + line.style % 8;
            plcol0(first_trait + line.trait);
            pllsty(style);
            plwidth(2);
            plline(static_cast<PLINT>(x.size()), x.data(), y.data());
            plpoin(static_cast<PLINT>(x.size()), x.data(), y.data(), 17);
        }
        pllsty(1);
        legend(entries);
    }
    return written(temporary) ? std::string() : "cannot write " + temporary;
}

// Looks for the name that Chart gives to plsdev among the devices of the installed PLplot, since
// which drivers it has depends on how it was built.
bool charts_available() {
    // The caller provides the lists; the count goes in as their length and comes back as used.
    constexpr int capacity = 128;
    const char* menu_list[capacity] = {};
    const char* name_list[capacity] = {};
    const char** menus = menu_list;
    const char** names = name_list;
    int count = capacity;
    plgDevs(&menus, &names, &count);
    for (int device = 0; device < count; ++device) {
        if (std::strcmp(names[device], png_device) == 0) {
            return true;
        }
    }
    return false;
}

// Draws the charts one after another and stops at the first that fails, so `pending` may then hold
// fewer than four. Renaming the files to their final names is left to the caller.
std::string draw_study_charts(const std::string& dir, const ChartData& data,
                              std::vector<PendingChart>& pending) {
    // Paired by position with chart_names: the two lists must keep the same order, as the
    // assertion compares just their lengths.
    void (*const draw[])(const std::string&, const ChartData&) = {
        draw_population, draw_traits_over_time, draw_contest_lengths, draw_trait_shares};
    static_assert(std::size(draw) == std::size(chart_names));
    for (std::size_t chart = 0; chart < std::size(draw); ++chart) {
        const std::string path = (std::filesystem::path(dir) / chart_names[chart]).string();
        PendingChart file{temporary_path_for(path), path};
        // Recorded before drawing, so that the caller also learns of a temporary file whose
        // drawing failed.
        pending.push_back(file);
        draw[chart](file.temporary, data);
        if (!written(file.temporary)) {
            return "cannot write " + path;
        }
    }
    return {};
}

} // namespace lab
