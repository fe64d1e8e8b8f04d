/*
 * Runs studies over a grid of rule values, then gathers their folders into a CSV table, a JSON
 * file and, if asked, charts. parse_varied_rule reads one rule and its values; sweep expands them
 * into the grid, runs the studies, each in a folder of its own, and hands the grid to
 * write_tables. The tables are built from each folder's summary.json, not from results in memory,
 * so the runs may be split over several calls and collected later. Grid order fixes the
 * combination numbers and the order of rows and chart points.
 */
#include "lab/sweep_command.h"

#include "lab/measures.h"
#include "lab/output_file.h"
#include "lab/study_json.h"
#include "lab/study_plots.h"
#include "lab/study_statistics.h"
#include "lab/study_summary.h"

#include "variant/rule_table.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lab {

namespace {

using Json = nlohmann::ordered_json;

// Far more than a grid anyone waits for; it keeps a mistyped list from filling the disk.
constexpr std::int64_t max_combinations = 100000;

struct Combination {
    rules variant;
    std::vector<std::int16_t> values; // one per varied rule
    std::string folder;               // "trait2.kill=0_slots=15"
};

struct Gathered {
    // Points into the grid passed to write_tables, which must outlive the rows and not be resized
    // meanwhile.
    const Combination* combination = nullptr;
    StudyRecord record;
    // The figures object of the study's summary.json, carried over unchanged into sweep.json.
    Json figures;
};

std::int64_t combination_count(const SweepOptions& options) {
    std::int64_t count = 1;
    for (const VariedRule& varied : options.vary) {
        count *= static_cast<std::int64_t>(varied.values.size());
        // Checked after each factor, so the product stops growing once it passes the limit: three
        // rules of 400 values stop at 160000. The result is exact only up to the limit, which is
        // all combinations_of needs. With no varied rule it is 1, the base rules alone.
        if (count > max_combinations) {
            return count;
        }
    }
    return count;
}

// The grid in order, the first varied rule changing slowest, each checked as a whole.
std::string combinations_of(const SweepOptions& options, std::vector<Combination>& grid) {
    const std::int64_t count = combination_count(options);
    if (count > max_combinations) {
        return "--vary: more than " + std::to_string(max_combinations) + " combinations";
    }
    for (std::int64_t index = 0; index < count; ++index) {
        Combination combination;
        combination.variant = options.study.variant;
        std::int64_t rest = index;
        std::vector<std::int16_t> values(options.vary.size());
        // Reads index as a number whose digits are choices, the last rule being the lowest digit.
        // With two rules of 2 and 3 values, index 4 gives the last rule 4 % 3 = 1 and leaves 4 / 3
        // = 1, so both rules take their second value. The same options thus give a combination the
        // same index in every call, which --combination relies on.
        for (std::size_t rule = options.vary.size(); rule-- > 0;) {
            const auto& choices = options.vary[rule].values;
            values[rule] = choices[static_cast<std::size_t>(rest) % choices.size()];
            rest /= static_cast<std::int64_t>(choices.size());
        }
        for (std::size_t rule = 0; rule < options.vary.size(); ++rule) {
            const std::string& name = options.vary[rule].name;
            // The pointer is used unchecked, so each name must be one the rule table knows. The
            // folder name grows in the order the rules were given, so listing them in another
            // order leads to other folders.
            variant::find_rule(name)->field(combination.variant) = values[rule];
            combination.folder +=
                (rule == 0 ? "" : "_") + name + "=" + std::to_string(values[rule]);
        }
        // parse_varied_rule tries each value on the faithful rules alone, so the complete set is
        // checked here. The first failure ends the whole grid, before sweep has run anything.
        if (std::string problem = variant::check_rules(combination.variant); !problem.empty()) {
            return "combination " + combination.folder + ": " + problem;
        }
        combination.values = values;
        grid.push_back(combination);
    }
    return {};
}

std::string read_whole(const std::filesystem::path& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return path.string() + ": missing (run the sweep, or that combination, first)";
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return file.bad() ? "cannot read " + path.string() : std::string();
}

// A combination's folder must be its study: the same seeds, frames and rules.
std::string gather(const SweepOptions& options, const Combination& combination,
                   Gathered& gathered) {
    const std::filesystem::path dir = std::filesystem::path(options.out_dir) / combination.folder;
    std::string text;
    if (std::string problem = read_whole(dir / "summary.json", text); !problem.empty()) {
        return problem;
    }
    if (std::string problem = read_summary_json(text, gathered.record); !problem.empty()) {
        return dir.string() + ": not a study folder (summary.json: " + problem + ")";
    }
    const StudyTotals& t = gathered.record.totals;
    // A folder's name holds only the varied values, so a sweep with other seeds, frames or base
    // rules may have left one of the same name.
    if (t.first_seed != options.study.first_seed || t.last_seed != options.study.last_seed ||
        t.frames != options.study.frames || t.variant != combination.variant) {
        return dir.string() + ": a study of other seeds, frames or rules than this sweep's";
    }
    gathered.combination = &combination;
    // The text has already passed read_summary_json; this second parse is asked not to throw. If
    // the object has no figures key, the result is null and sweep.json shows null.
    gathered.figures = Json::parse(text, nullptr, false)["figures"];
    return {};
}

Json rules_json(const rules& variant) {
    Json named = Json::object();
    for (const variant::Rule& rule : variant::rule_table()) {
        // Rules equal to the faithful ones are left out, so an empty object means the faithful
        // rules, and a reader of sweep.json needs those to restore a full set.
        if (variant::rule_value(rule, variant) != variant::rule_value(rule, faithful_rules)) {
            named[rule.name] = variant::rule_value(rule, variant);
        }
    }
    return named;
}

// In the order of the group loop in write_sweep_row; founders get no columns.
const char* group_names[] = {"non_carriers", "carriers"};

// The columns must match write_sweep_row one for one, as nothing compares the two: folder, one per
// varied rule, seven for the study, then twelve per trait (a verdict, four comparisons, six group
// measures and the share at the end). A group column reads like trait0_carriers_lifetime_children.
std::string sweep_header(const SweepOptions& options) {
    std::string header = "folder";
    for (const VariedRule& varied : options.vary) {
        header += "," + varied.name;
    }
    header += ",runs,frames,contests_finished,contest_length_mean,births_per_contest_mean,"
              "deaths_per_contest_mean,survivor_percent";
    for (int h = 0; h < trait_count; ++h) {
        const std::string trait = "trait" + std::to_string(h) + "_";
        header += "," + trait + "verdict";
        for (const char* measure :
             {"deaths_rate_ratio_same_frame", "children_rate_ratio_same_frame",
              "lifetime_children_ratio_littermates", "selection_per_generation"}) {
            header += "," + trait + measure;
        }
        for (const char* measure :
             {"deaths_per_1000_fertile_frames", "children_per_1000_frames", "lifetime_children"}) {
            for (const char* group : group_names) {
                header += "," + trait + group + "_" + measure;
            }
        }
        header += "," + trait + "share_at_end_percent";
    }
    return header;
}

// Puts the comma first, so a row needs no special case for its last field, and keeps six
// significant digits: 12.3456789 becomes 12.3457.
void write_number(std::FILE* file, double value) {
    std::fprintf(file, ",%.6g", value);
}

void write_sweep_row(std::FILE* file, const Gathered& gathered) {
    const StudyTotals& t = gathered.record.totals;
    std::fprintf(file, "%s", gathered.combination->folder.c_str());
    for (std::int16_t value : gathered.combination->values) {
        std::fprintf(file, ",%d", value);
    }
    const std::int64_t finished = t.finished();
    std::fprintf(file, ",%lld,%lld,%lld", static_cast<long long>(t.seeds),
                 static_cast<long long>(t.frames), static_cast<long long>(finished));
    // Without a finished contest there is nothing to average, so this and the next three columns
    // hold 0; contests_finished tells such a row from a true zero.
    write_number(file, finished > 0 ? mean_of(t.lengths) : 0);
    write_number(file, finished > 0 ? mean_of(t.births) : 0);
    write_number(file, finished > 0 ? mean_of(t.deaths) : 0);
    write_number(file, finished > 0 ? 100.0 * static_cast<double>(t.survivors) /
                                          static_cast<double>(finished)
                                    : 0);
    for (int h = 0; h < trait_count; ++h) {
        // Each measure comes with an interval, but the table takes only its value.
        const TraitMeasures m = measures_of(t.selection[h], t.seeds);
        const ControlMeasures against = control_measures(t.control, h);
        std::fprintf(file, ",%s", verdict_text(against.verdict));
        for (const Comparison* comparison :
             {&against.deaths, &against.children, &against.littermates, &against.selection}) {
            write_number(file, comparison->value);
        }
        for (const auto measure :
             {&GroupMeasures::deaths_per_1000_fertile_frames,
              &GroupMeasures::children_per_1000_frames, &GroupMeasures::lifetime_children}) {
            for (const int group : {non_carriers, carriers}) {
                write_number(file, (m.groups[group].*measure).value);
            }
        }
        write_number(file, m.share_at_end.value);
    }
    std::fputc('\n', file);
}

std::string sweep_json(const SweepOptions& options, const std::vector<Gathered>& rows) {
    Json json;
    json["format"] = "organisms-lab sweep";
    json["format_version"] = 1;
    json["program_version"] = program_version();
    Json vary = Json::array();
    for (const VariedRule& varied : options.vary) {
        vary.push_back({{"rule", varied.name}, {"values", varied.values}});
    }
    // The rules here are the sweep's base. Those of each combination below are listed by their
    // difference from the faithful rules, not from this base, with the varied values already
    // applied.
    json["parameters"] = {{"first_seed", options.study.first_seed},
                          {"last_seed", options.study.last_seed},
                          {"frames", options.study.frames},
                          {"rules", rules_json(options.study.variant)},
                          {"vary", vary}};
    Json combinations = Json::array();
    for (const Gathered& row : rows) {
        Json varied = Json::object();
        for (std::size_t rule = 0; rule < options.vary.size(); ++rule) {
            // Pairs values[rule] with vary[rule], which holds because combinations_of fills values
            // in the order of vary.
            varied[options.vary[rule].name] = row.combination->values[rule];
        }
        combinations.push_back({{"folder", row.combination->folder},
                                {"varied", varied},
                                {"rules", rules_json(row.combination->variant)},
                                {"figures", row.figures}});
    }
    json["combinations"] = combinations;
    return json.dump(2) + "\n";
}

// The charts: each measure against each varied rule, one line per trait and per combination of
// the other varied rules.
std::vector<SweepChart> sweep_charts(const SweepOptions& options,
                                     const std::vector<Gathered>& rows) {
    struct Measured {
        const char* file;
        const char* label;
        double (*of)(const TraitMeasures&);
    };
    const Measured measures[] = {
        {"lifetime_children", "carriers' lifetime children",
         [](const TraitMeasures& m) { return m.groups[carriers].lifetime_children.value; }},
        {"deaths_per_1000_fertile_frames", "carriers' deaths per 1,000 fertile frames",
         [](const TraitMeasures& m) {
             return m.groups[carriers].deaths_per_1000_fertile_frames.value;
         }},
        {"share_at_end", "carriers among the living at the end (%)",
         [](const TraitMeasures& m) { return m.share_at_end.value; }},
    };
    std::vector<SweepChart> charts;
    for (std::size_t rule = 0; rule < options.vary.size(); ++rule) {
        // Each varied rule gets a chart per measure, so two varied rules make six. The file name
        // joins measure and rule, as in share_at_end_by_trait2.kill.png.
        for (const Measured& measure : measures) {
            SweepChart chart;
            chart.file = measure.file + std::string("_by_") + options.vary[rule].name + ".png";
            chart.x_label = options.vary[rule].name;
            chart.y_label = measure.label;
            chart.title = std::string(measure.label) + " against " + options.vary[rule].name;
            for (const Gathered& row : rows) {
                // The other rules' values name the line this point belongs to.
                std::string others;
                // With trait2.kill=0,5 and slots=15,20, the chart for trait2.kill sees others as
                // slots=15 or slots=20. Each trait then has two lines of two points, and rows that
                // differ only in trait2.kill meet on one line.
                for (std::size_t other = 0; other < options.vary.size(); ++other) {
                    if (other != rule) {
                        others += (others.empty() ? "" : ", ") + options.vary[other].name + "=" +
                                  std::to_string(row.combination->values[other]);
                    }
                }
                const StudyTotals& t = row.record.totals;
                for (int h = 0; h < trait_count; ++h) {
                    const std::string label =
                        "trait " + std::to_string(h) + (others.empty() ? "" : ", " + others);
                    auto line = std::find_if(chart.lines.begin(), chart.lines.end(),
                                             [&](const SweepLine& l) { return l.label == label; });
                    if (line == chart.lines.end()) {
                        // A style stands for one setting of the other rules and is shared by the
                        // lines of all traits. Styles are numbered by first appearance: slots=15
                        // is 0, slots=20 is 1.
                        auto style =
                            std::find(chart.style_labels.begin(), chart.style_labels.end(), others);
                        if (style == chart.style_labels.end()) {
                            chart.style_labels.push_back(others);
                            // push_back may move the elements, so the iterator is taken afresh;
                            // the same holds for line below.
                            style = chart.style_labels.end() - 1;
                        }
                        SweepLine fresh;
                        fresh.label = label;
                        fresh.trait = h;
                        fresh.style = static_cast<int>(style - chart.style_labels.begin());
                        chart.lines.push_back(fresh);
                        line = chart.lines.end() - 1;
                    }
                    // Rows come in grid order, so a line's points follow the order in which the
                    // values were given, not their size.
                    line->x.push_back(row.combination->values[rule]);
                    line->y.push_back(measure.of(measures_of(t.selection[h], t.seeds)));
                }
            }
            if (chart.style_labels.size() == 1 && chart.style_labels[0].empty()) {
                chart.style_labels.clear(); // one rule varied: the colours say it all
            }
            charts.push_back(chart);
        }
    }
    return charts;
}

std::string write_tables(const SweepOptions& options, const std::vector<Combination>& grid) {
    std::vector<Gathered> rows(grid.size());
    // Every folder is read and checked before an output is opened, so one missing or foreign study
    // stops the tables before any writing starts.
    for (std::size_t index = 0; index < grid.size(); ++index) {
        if (std::string problem = gather(options, grid[index], rows[index]); !problem.empty()) {
            return problem;
        }
    }
    const std::filesystem::path dir(options.out_dir);
    OutputSet outputs;
    std::FILE* csv = nullptr;
    std::FILE* json = nullptr;
    if (std::string error = outputs.open((dir / "sweep.csv").string(), csv); !error.empty()) {
        return error;
    }
    if (std::string error = outputs.open((dir / "sweep.json").string(), json); !error.empty()) {
        return error;
    }
    std::fprintf(csv, "%s\n", sweep_header(options).c_str());
    for (const Gathered& row : rows) {
        write_sweep_row(csv, row);
    }
    std::fputs(sweep_json(options, rows).c_str(), json);
    if (options.plots) {
        for (const SweepChart& chart : sweep_charts(options, rows)) {
            const std::string path = (dir / chart.file).string();
            const std::string temporary = temporary_path_for(path);
            if (std::string error = draw_sweep_chart(temporary, chart); !error.empty()) {
                // outputs has not been told of the temporary yet, so a failed drawing is cleared
                // away here.
                std::filesystem::remove(temporary);
                return error;
            }
            if (std::string error = outputs.adopt(temporary, path); !error.empty()) {
                return error;
            }
        }
    }
    // Comes last, so an error on the way returns with neither tables nor charts committed.
    return outputs.commit();
}

} // namespace

std::string parse_varied_rule(const std::string& text, VariedRule& varied) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals + 1 == text.size()) {
        return "--vary " + text + ": expected NAME=V1,V2,... (e.g. trait2.kill=0,5,10)";
    }
    // After an error varied may be left half filled, with the name and the values before the bad
    // one.
    varied.name = text.substr(0, equals);
    varied.values.clear();
    std::string values = text.substr(equals + 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = values.find(',', start);
        // For the last value comma is npos, and substr cuts the overlong length to what is left.
        // In 0,5 the first pass takes 0 and moves start to 2; the second takes 5 and returns.
        const std::string value = values.substr(start, comma - start);
        rules scratch = faithful_rules;
        if (std::string problem = variant::set_rule(scratch, varied.name, value);
            !problem.empty()) {
            return "--vary " + problem;
        }
        const std::int16_t number = variant::rule_value(*variant::find_rule(varied.name), scratch);
        // Numbers are compared, not spellings. A repeated value would give two combinations the
        // same folder.
        if (std::find(varied.values.begin(), varied.values.end(), number) != varied.values.end()) {
            return "--vary " + text + ": " + value + " is given twice";
        }
        varied.values.push_back(number);
        if (comma == std::string::npos) {
            return {};
        }
        start = comma + 1;
    }
}

CommandOutcome sweep(const SweepOptions& options) {
    if (options.out_dir.empty()) {
        return {CommandStatus::bad_usage, "--out: the output folder's name is empty"};
    }
    // A rule listed twice would have its first value overwritten by its second in combinations_of,
    // while the folder name showed both.
    for (std::size_t a = 0; a < options.vary.size(); ++a) {
        for (std::size_t b = a + 1; b < options.vary.size(); ++b) {
            if (options.vary[a].name == options.vary[b].name) {
                return {CommandStatus::bad_usage, "--vary: " + options.vary[a].name +
                                                      " is varied twice; give its values once"};
            }
        }
    }
    std::vector<Combination> grid;
    if (std::string problem = combinations_of(options, grid); !problem.empty()) {
        return {CommandStatus::bad_usage, problem};
    }
    const auto count = static_cast<std::int64_t>(grid.size());
    // Combinations count from 0 here, so a grid of 6 takes 0 to 5, while the progress line below
    // shows index + 1.
    if (options.combination && *options.combination >= count) {
        return {CommandStatus::bad_usage, "--combination " + std::to_string(*options.combination) +
                                              ": the sweep has " + std::to_string(count) +
                                              " combinations, 0 to " + std::to_string(count - 1)};
    }
    // Asked before the studies start, so that a lacking driver does not come to light only after
    // they have run.
    if (options.plots && !charts_available()) {
        return {CommandStatus::bad_usage,
                "--plots: the plotting library has no PNG driver (install plplot-driver-cairo)"};
    }
    // With collect no study runs, and write_tables needs each folder to be there already.
    if (!options.collect) {
        std::error_code error;
        std::filesystem::create_directories(options.out_dir, error);
        if (error) {
            return {CommandStatus::failed, options.out_dir + ": " + error.message()};
        }
        // A given combination makes a range of one; otherwise the range is the whole grid.
        const std::int64_t first = options.combination.value_or(0);
        const std::int64_t last = options.combination.value_or(count - 1);
        for (std::int64_t index = first; index <= last; ++index) {
            const Combination& combination = grid[static_cast<std::size_t>(index)];
            std::fprintf(stderr, "sweep: combination %lld of %lld, %s\n",
                         static_cast<long long>(index + 1), static_cast<long long>(count),
                         combination.folder.c_str());
            StudyOptions study = options.study;
            study.variant = combination.variant;
            study.out_dir = (std::filesystem::path(options.out_dir) / combination.folder).string();
            // The sweep draws its own charts from the gathered folders, so each study's summary
            // printing and plots are turned off.
            study.print_summary = false;
            study.plots = false;
            // The lab:: is needed because the local variable study hides the function of that
            // name. The first study that does not end as done stops the sweep before the tables;
            // the folders finished earlier are not removed here.
            if (CommandOutcome outcome = lab::study(study); outcome.status != CommandStatus::done) {
                return outcome;
            }
        }
    }
    // A single combination ends here without tables, as the other folders may not exist yet; a
    // later call with collect builds them.
    if (options.combination) {
        return {};
    }
    if (std::string error = write_tables(options, grid); !error.empty()) {
        // A folder that is missing or another study's is the command line's mistake.
        const bool missing = error.find(": missing (") != std::string::npos ||
                             error.find(": a study of other") != std::string::npos ||
                             error.find(": not a study folder") != std::string::npos;
        return {missing ? CommandStatus::bad_usage : CommandStatus::failed, error};
    }
    return {};
}

} // namespace lab
