/*
 * Turns the program's arguments into a ParsedCommand: the chosen subcommand, its options, or a
 * one-line problem with the usage text that fits it. parse_command_line registers the subcommands
 * with CLI11 through the add_ functions, which bind options to fields and local strings that have
 * to outlive the parse. unclear_words then looks over the raw arguments for mistakes it can word
 * better, and CLI11 parses what passes. Last come the checks that need the whole line or code of
 * the program's own: seed ranges, variants, varied rules and options that depend on each other. A
 * failed step returns through failure(), so a caller gets either checked options or a message.
 */
#include "lab/command_line.h"

#include "platform/user_text.h"
#include "variant/rule_table.h"
#include "variant/rules_file.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace lab {
namespace {

// The fallback when usage_for finds no subcommand it has a usage for, which includes the rules
// command. The text is written by hand, so an option added to a subcommand below has to be added
// here as well.
constexpr const char* both_usages =
    "usage: organisms-lab run --seed S --frames N [--log FILE] [--table FILE] [--png FILE]\n"
    "           [--events FILE] [--phylogeny FILE] [--gif FILE [--gif-every K]] [--wait]\n"
    "           [--progress] [--set NAME=VALUE]... [--rules FILE]\n"
    "       organisms-lab study --seeds FIRST-LAST --frames N [--jobs J] --out DIR [--plots] "
    "[--frames-table] [--wait] [--progress] [--set NAME=VALUE]... [--rules FILE]\n"
    "       organisms-lab merge DIR... --out DIR [--wait]\n"
    "       organisms-lab atlas --seeds FIRST-LAST --frames N [--jobs J] --out DIR "
    "[--explorer ADDRESS] [--wait] [--progress]\n"
    "       organisms-lab atlas --from STUDY_DIR --out DIR [--explorer ADDRESS] [--wait]\n"
    "       organisms-lab sweep --vary NAME=V1,V2,... [--vary ...] --seeds FIRST-LAST --frames N "
    "--out DIR ...\n"
    "       organisms-lab rules";

// Where the run's optional paths land first, in the order of run_outputs: CLI11 fills strings,
// an empty one means not given.
using RunPaths = std::array<std::string, run_output_count>;

// A variant's rules as given: the file first, then each --set over it in order.
struct VariantWords {
    // Empty means no file is read.
    std::string rules_file;
    // In command-line order, which matters when two of them set the same rule: they are applied
    // one after the other.
    std::vector<std::string> sets;
};

// Binds the two options to words, which has to stay alive until the parse is over. Nothing is read
// or checked here; read_variant does that afterwards, so the file comes before the --set words
// wherever they stand on the command line.
void add_variant(CLI::App& command, VariantWords& words) {
    // A vector option would take several words after one --set. expected(1) holds it to one, so a
    // following word is not swallowed, and TakeAll keeps the values of repeated --set options
    // instead of refusing the repetition.
    command
        .add_option("--set", words.sets,
                    "Run a variant: change one rule, NAME=VALUE (repeatable; organisms-lab rules "
                    "lists them)")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_option("--rules", words.rules_file, "Read rules from a TOML file of NAME = VALUE")
        ->type_name("FILE");
}

// The variant the words name, the program's rules when none; empty on success, else one line.
std::string read_variant(const VariantWords& words, rules& variant) {
    // Starts from the program's rules, so a rule that neither the file nor a --set names keeps its
    // usual value.
    variant = faithful_rules;
    if (!words.rules_file.empty()) {
        if (std::string problem = variant::read_rules_file(variant, words.rules_file);
            !problem.empty()) {
            return "--rules " + problem;
        }
    }
    // Runs after the file, so with a rule set to 5 in the file and --set giving it 7, the 7 is
    // what remains. The first bad assignment ends the reading, with variant already partly
    // changed; it is meant for use only when the result is empty.
    for (const std::string& assignment : words.sets) {
        if (std::string problem = variant::set_rule(variant, assignment); !problem.empty()) {
            return "--set " + problem;
        }
    }
    // Checked once at the end, on the finished set of rules, so that an intermediate state between
    // two assignments is not judged. The problem may come from the file and the --set words
    // together, so it carries no option's name.
    if (std::string problem = variant::check_rules(variant); !problem.empty()) {
        return problem;
    }
    return {};
}

// The problem quotes the arguments, which may hold newlines.
ParsedCommand failure(const std::string& problem, const char* usage) {
    // Kind and status keep the values a new ParsedCommand starts with; only the success paths of
    // parse_command_line set them.
    ParsedCommand parsed;
    parsed.text = platform::one_line(problem);
    parsed.usage = usage;
    return parsed;
}

// The usage line that fits a bad command line: that of the command it names, if any.
const char* usage_for(int argc, const char* const* argv) {
    // Takes the first argument that equals a subcommand's name, wherever it stands, so a line that
    // begins with a stray option, as in "--log run", still gets the usage of run.
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "run") == 0) {
            return run_usage;
        }
        if (std::strcmp(argv[index], "study") == 0) {
            return study_usage;
        }
        if (std::strcmp(argv[index], "merge") == 0) {
            return merge_usage;
        }
        if (std::strcmp(argv[index], "atlas") == 0) {
            return atlas_usage;
        }
        if (std::strcmp(argv[index], "sweep") == 0) {
            return sweep_usage;
        }
    }
    return both_usages;
}

// Refuses what is not written in decimal before the range is checked, which would otherwise
// call it out of range; CLI11 reads 0x10 as hex and 010 as octal, so leading zeros are dropped.
const CLI::Validator whole_number(
    [](std::string& text) -> std::string {
        // The index where the digits begin: 1 after a minus sign, else 0. The sign is let through
        // so that -5 reaches the range check and is reported as out of range, not as something
        // other than a number.
        const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
        // The size test refuses an empty text and a lone "-", where the search alone would find no
        // wrong character and accept them.
        const bool digits =
            text.size() > sign && text.find_first_not_of("0123456789", sign) == std::string::npos;
        if (!digits) {
            return "expected a whole number, not " + (text.empty() ? "nothing" : text);
        }
        // For a text of zeros the search finds nothing and returns npos; the minimum then points
        // at the last character, so one zero survives: "000" becomes "0". For "-007" the sign is 1
        // and the first digit kept is at 3, so two characters go and "-7" is left.
        const std::size_t first_digit =
            std::min(text.find_first_not_of('0', sign), text.size() - 1);
        text.erase(sign, first_digit - sign);
        return {};
    },
    "");

// A seed by the rule every program reads seeds by, rewritten as plain decimal for CLI11.
const CLI::Validator seed_number(
    [](std::string& text) -> std::string {
        const std::optional<std::uint16_t> seed = platform::parse_seed(text);
        if (!seed) {
            return platform::seed_refusal(text);
        }
        // CLI11 converts this text after the validator returns, so the rewriting makes its result
        // agree with the seed parse_seed found.
        text = std::to_string(*seed);
        return {};
    },
    "");

// hardware_concurrency may return 0 when the number is not known; one worker is used then, which
// also keeps the default within the range --jobs accepts.
int default_jobs() {
    const unsigned threads = std::thread::hardware_concurrency();
    return threads > 0 ? static_cast<int>(threads) : 1;
}

// options, paths and words are bound by reference and filled during app.parse, so they have to
// outlive it. The subcommand belongs to app; the returned pointer serves to ask later whether it
// was parsed.
CLI::App* add_run(CLI::App& app, RunOptions& options, RunPaths& paths, VariantWords& words) {
    CLI::App* run = app.add_subcommand("run", "One run from a seed, for a number of frames.");
    run->add_option("--seed", options.seed, "Generator seed in place of the time of day")
        ->required()
        ->transform(seed_number);
    // transform puts its validator ahead of those added by check, so the range sees the cleaned
    // digits: "0100" is tested as 100, not as an octal number.
    run->add_option("--frames", options.frames,
                    "Normal frames to run; the key test of the last finds a key")
        ->required()
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{1}, max_frames));
    // paths[index] belongs to run_outputs[index]. parse_command_line walks both with the same
    // index to move the strings into the options, so their order has to stay the same.
    for (std::size_t index = 0; index < run_output_count; ++index) {
        run->add_option(run_outputs[index].option, paths[index], run_outputs[index].help)
            ->type_name("FILE");
    }
    // That it needs --gif is tested after the parse, in parse_command_line.
    run->add_option("--gif-every", options.gif_every,
                    "Put every K-th frame in the GIF (default 1); survivor screens always")
        ->type_name("K")
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{100000}));
    run->add_flag("--wait", options.wait,
                  "Wait for another organisms-lab writing into an output's folder to finish");
    run->add_flag("--progress", options.progress,
                  "Show progress on standard error even when it is no terminal (for logs)");
    add_variant(*run, words);
    run->footer(exit_statuses_text);
    return run;
}

// The seeds come out as raw text, because FIRST-LAST is no single number CLI11 could convert;
// parse_command_line splits them with parse_seed_range. The other options go straight into their
// fields.
CLI::App* add_study(CLI::App& app, StudyOptions& options, std::string& seeds, VariantWords& words) {
    CLI::App* study = app.add_subcommand(
        "study", "The run of every seed in a range, on every core: contest and trait statistics.");
    study->add_option("--seeds", seeds, "Seeds to run, FIRST-LAST (0 to 65535), e.g. 0-999")
        ->required()
        ->type_name("FIRST-LAST");
    study->add_option("--frames", options.frames, "Normal frames of each run, as for run")
        ->required()
        ->type_name("N")
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{1}, max_frames));
    // Not required: when it is absent CLI11 leaves options.jobs alone, so the default stored there
    // before the parse stays. The limit here is only on the number typed.
    study
        ->add_option(
            "--jobs", options.jobs,
            "Worker threads, no more than the seeds and the hardware threads; default: the latter")
        ->type_name("J")
        ->transform(whole_number)
        ->check(CLI::Range(1, 4096));
    study
        ->add_option("--out", options.out_dir,
                     "Folder for contests.csv, summary.txt and the rest; made when missing")
        ->required()
        ->type_name("DIR");
    study->add_flag("--plots", options.plots, "Also draw the charts as PNG files");
    study->add_flag("--frames-table", options.frames_table,
                    "Also write frames.csv, one line per seed and frame (large)");
    study->add_flag("--wait", options.wait,
                    "Wait for another organisms-lab writing into --out to finish");
    study->add_flag("--progress", options.progress,
                    "Show progress on standard error even when it is no terminal (for logs)");
    add_variant(*study, words);
    study->footer(exit_statuses_text);
    return study;
}

// What the sweep's options give before they are checked.
struct SweepWords {
    std::vector<std::string> vary;
    std::string seeds;
    // -1 stands for not given. The option's range begins at 0, so the user cannot enter that
    // value.
    std::int64_t combination = -1;
    VariantWords base;
};

// The options of each study go into options.study, but --out goes into the sweep's own out_dir.
// The --vary texts, the seeds and the base variant wait in words until parse_command_line has
// checked them.
CLI::App* add_sweep(CLI::App& app, SweepOptions& options, SweepWords& words) {
    CLI::App* sweep = app.add_subcommand(
        "sweep", "A study of every combination of rule values: one folder each, and a table.");
    // One word for each --vary, and repeated ones are gathered, as for --set. The commas stay
    // inside the word; parse_varied_rule splits them.
    sweep
        ->add_option("--vary", words.vary,
                     "A rule and the values it takes, NAME=V1,V2,... (repeatable: every "
                     "combination runs)")
        ->required()
        ->type_name("NAME=V1,V2,...")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    sweep->add_option("--seeds", words.seeds, "Seeds of each combination's study, FIRST-LAST")
        ->required()
        ->type_name("FIRST-LAST");
    sweep->add_option("--frames", options.study.frames, "Normal frames of each run")
        ->required()
        ->type_name("N")
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{1}, max_frames));
    sweep->add_option("--jobs", options.study.jobs, "Worker threads, as for study")
        ->type_name("J")
        ->transform(whole_number)
        ->check(CLI::Range(1, 4096));
    sweep
        ->add_option("--out", options.out_dir,
                     "Folder for sweep.csv, sweep.json and a study folder per combination")
        ->required()
        ->type_name("DIR");
    sweep->add_flag("--plots", options.plots, "Also chart each measure against each varied rule");
    // The range refuses negative numbers; how many combinations the --vary options make is not
    // known at this point.
    sweep
        ->add_option("--combination", words.combination,
                     "Run only combination K (0 up, in the order of sweep.csv): one shard")
        ->type_name("K")
        ->transform(whole_number)
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1} << 40));
    sweep->add_flag("--collect", options.collect,
                    "Run nothing: write sweep.csv and sweep.json from the combinations' folders");
    add_variant(*sweep, words.base);
    sweep->footer(exit_statuses_text);
    return sweep;
}

// These options need no step after the parse: CLI11 writes them into options and
// parse_command_line only sets the kind.
CLI::App* add_merge(CLI::App& app, MergeOptions& options) {
    CLI::App* merge = app.add_subcommand(
        "merge", "The folders of studies over adjoining seed ranges as one study's folder.");
    // An option named without dashes is positional, and its vector takes one folder or more.
    // Having no dashed name, it does not show up in options_of.
    merge
        ->add_option("dirs", options.dirs,
                     "Study folders with the same --frames, --plots and --frames-table")
        ->required()
        ->type_name("DIR...");
    merge
        ->add_option("--out", options.out_dir,
                     "Folder for what one study over all their seeds writes; made when missing")
        ->required()
        ->type_name("DIR");
    merge->add_flag("--wait", options.wait,
                    "Wait for another organisms-lab writing into --out to finish");
    merge->footer(exit_statuses_text);
    return merge;
}

// The command has two forms, running seeds or reading a study's folder, so neither --seeds nor
// --frames can be marked as required. CLI11 refuses --from beside the options of the first form,
// and parse_command_line makes sure that one form is complete.
CLI::App* add_atlas(CLI::App& app, AtlasOptions& options, std::string& seeds) {
    CLI::App* atlas = app.add_subcommand(
        "atlas", "A page of every seed in a range, sortable and filterable, linked to the "
                 "explorer: a study's folder with atlas.html, or atlas.html of a study's folder.");
    CLI::Option* seeds_option =
        atlas->add_option("--seeds", seeds, "Seeds to run, as for study")->type_name("FIRST-LAST");
    CLI::Option* frames_option =
        atlas->add_option("--frames", options.study.frames, "Normal frames of each run")
            ->type_name("N")
            ->transform(whole_number)
            ->check(CLI::Range(std::int64_t{1}, max_frames));
    CLI::Option* jobs_option =
        atlas->add_option("--jobs", options.study.jobs, "Worker threads, as for study")
            ->type_name("J")
            ->transform(whole_number)
            ->check(CLI::Range(1, 4096));
    // excludes looks at options given on the command line, so the default number of jobs, stored
    // in the field beforehand, does not clash with --from.
    atlas
        ->add_option("--from", options.from_dir,
                     "A study's folder (one study's, or shards merged) to make the atlas of, "
                     "instead of running the seeds")
        ->type_name("STUDY_DIR")
        ->excludes(seeds_option)
        ->excludes(frames_option)
        ->excludes(jobs_option);
    atlas
        ->add_option("--out", options.study.out_dir,
                     "Folder for atlas.html (and, running the seeds, the study's files)")
        ->required()
        ->type_name("DIR");
    atlas
        ->add_option("--explorer", options.explorer,
                     "Address of the explorer page the rows link to; default: the installed "
                     "one, else explorer.html beside the atlas")
        ->type_name("ADDRESS");
    atlas->add_flag("--wait", options.study.wait,
                    "Wait for another organisms-lab writing into --out to finish");
    atlas->add_flag("--progress", options.study.progress,
                    "Show the study's progress on standard error even when it is no terminal");
    atlas->footer(exit_statuses_text);
    return atlas;
}

// The cast to unsigned char is needed: tolower is undefined for negative values, which a plain
// char may hold for bytes above 127.
std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return low;
}

// The fewest single-letter insertions, deletions and replacements that turn a into b, worked out
// with one row of the table instead of the whole. Two swapped letters cost 2, as in "mrege" for
// "merge".
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    // Turning an empty text into the first j letters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the row itself has already overwritten
        // when it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Before the assignment row[j] is still the previous row's value, so the three choices
            // are dropping a letter of a, adding one of b, and keeping or replacing. For "ab" and
            // "b" the row goes from 0 1 to 1 1 and then 2 1, giving a distance of 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The name among `names` that `word` was most likely meant to be, if one is close: the same
// but for case and dashes, or a letter or two away.
std::string closest(std::string_view word, const std::vector<std::string>& names) {
    // A text of dashes alone gives npos, which substr would answer with an exception; the minimum
    // turns it into the text's end and so an empty result.
    const auto bare = [](std::string_view text) {
        return lowered(text.substr(std::min(text.find_first_not_of('-'), text.size())));
    };
    const std::string wanted = bare(word);
    std::string best;
    std::size_t best_distance = 3; // farther is a different word
    for (const std::string& name : names) {
        const std::size_t distance = edit_distance(wanted, bare(name));
        // The second limit keeps a word of two or more letters from matching a name that shares
        // none of them: "ab" may be one step away, not two. The comparison with best_distance is
        // strict, so of equally close names the first one wins.
        if (distance < best_distance && distance < std::max<std::size_t>(wanted.size(), 2)) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

// An option where a value should be: "--table" after "--log". A lone "-" (standard output) and
// negative numbers are values.
bool looks_like_option(std::string_view word) {
    // The cast keeps isdigit defined for bytes above 127. The digit test is what lets "-5" through
    // as a value.
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

struct KnownOption {
    std::string name; // with its dashes
    // False for flags. It tells unclear_words whether the next word belongs to the option.
    bool takes_value = false;
};

// The names come from the CLI11 command itself, so options added to a subcommand are known here
// without a second list. An option with a long and a short name yields an entry for each.
std::vector<KnownOption> options_of(const CLI::App& command) {
    std::vector<KnownOption> known;
    for (const CLI::Option* option : command.get_options()) {
        // CLI11 gives flags an expected minimum of 0, and options that need a value at least 1.
        const bool takes_value = option->get_expected_min() > 0;
        for (const std::string& name : option->get_lnames()) {
            known.push_back({"--" + name, takes_value});
        }
        for (const std::string& name : option->get_snames()) {
            known.push_back({"-" + name, takes_value});
        }
    }
    return known;
}

// What CLI11 would report vaguely or not at all: an unknown subcommand or option, with the one
// probably meant, and an option whose value is another option. Empty when none is found; the
// rest is left to CLI11.
std::string unclear_words(const CLI::App& app, int argc, const char* const* argv) {
    // argv[1] is read below, so a line with no arguments has to be answered first.
    if (argc < 2) {
        return "a subcommand is required: run, study, merge, atlas, sweep or rules";
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help" || first == "--version") {
        return {};
    }
    std::vector<std::string> subcommand_names;
    const CLI::App* command = nullptr;
    // Called without a filter, get_subcommands returns those already parsed, and nothing is parsed
    // yet. The filter that accepts everything makes it return the registered ones.
    for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
        subcommand_names.push_back(subcommand->get_name());
        if (subcommand->get_name() == first) {
            command = subcommand;
        }
    }
    // The message depends on the word: an option in the first place is told that the subcommand
    // comes first, a close misspelling gets one suggestion, and anything else gets the list of
    // names.
    if (command == nullptr) {
        std::string names;
        for (const std::string& name : subcommand_names) {
            names += (names.empty() ? "" : " or ") + name;
        }
        const std::string meant = closest(first, subcommand_names);
        if (looks_like_option(first)) {
            return first + ": unknown option; the subcommand comes first: " + names;
        }
        return first + ": unknown subcommand; " +
               (meant.empty() ? "expected " + names : "did you mean " + meant + "?");
    }
    const std::vector<KnownOption> known = options_of(*command);
    std::vector<std::string> names;
    for (const KnownOption& option : known) {
        names.push_back(option.name);
    }
    // Starts after the subcommand. Words that are not options are passed over, and a value is
    // skipped together with its option, so that it is not looked up as an option itself.
    for (int index = 2; index < argc; ++index) {
        const std::string_view word = argv[index];
        // By convention what follows "--" is not options, so the search ends.
        if (word == "--") {
            break;
        }
        if (!looks_like_option(word)) {
            continue; // CLI11 reports a stray word
        }
        // Cuts "--log=FILE" to "--log"; without "=" find returns npos and the whole word is kept.
        const std::string_view name = word.substr(0, word.find('='));
        const auto option = std::find_if(known.begin(), known.end(),
                                         [&](const KnownOption& o) { return o.name == name; });
        if (option == known.end()) {
            const std::string meant = closest(name, names);
            return std::string(name) + ": unknown option" +
                   (meant.empty() ? " of " + command->get_name() : "; did you mean " + meant + "?");
        }
        // Equal sizes mean there was no "=", so the value is the next word. In "--log --table
        // t.txt" that word is "--table", which is reported; "--log=--table" is accepted as it
        // stands. An option at the very end with no value is left to CLI11.
        if (option->takes_value && name.size() == word.size() && index + 1 < argc) {
            const std::string_view value = argv[++index];
            if (looks_like_option(value)) {
                return option->name + ": expected a value, not the option " + std::string(value) +
                       " (write ./" + std::string(value) + " for a file of that name)";
            }
        }
    }
    return {};
}

// One line per rule: its name, the program's value, what it allows and what it does.
std::string rules_listing() {
    // The heading is spaced by hand to match the column widths in the snprintf format below;
    // change them together.
    std::string text = "rule             program  range        meaning\n";
    for (const variant::Rule& rule : variant::rule_table()) {
        // snprintf cuts a row that would not fit this buffer instead of writing past it.
        char line[256];
        // For founders the upper end is shown as the word "slots" in place of the number in the
        // table.
        const std::string range =
            std::to_string(rule.lowest) + " to " +
            (std::string_view(rule.name) == "founders" ? std::string("slots")
                                                       : std::to_string(rule.highest));
        std::snprintf(line, sizeof line, "%-16s %7d  %-11s  %s\n", rule.name,
                      variant::rule_value(rule, faithful_rules), range.c_str(), rule.meaning);
        text += line;
    }
    return text;
}

// Turns CLI11's empty string for an option not given into an empty optional. parse_command_line
// refuses names typed as empty before it calls this.
std::optional<std::string> given(const std::string& path) {
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

} // namespace

// The steps depend on their order: defaults are stored before the options are bound, the
// subcommands are registered before unclear_words asks for their names, and the strings that CLI11
// fills are read only after the parse.
ParsedCommand parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Headless, reproducible runs of the organisms simulation.", "organisms-lab"};
    app.set_version_flag("--version", std::string("organisms-lab ") + ORGANISMS_VERSION,
                         "Print the version and exit");
    app.require_subcommand(1);
    app.footer(exit_statuses_text);
    ParsedCommand parsed;
    RunPaths paths;
    std::string seeds;
    // Stored before the parse because CLI11 writes the field only when --jobs is given; the same
    // holds for the atlas and the sweep below.
    parsed.study_options.jobs = default_jobs();
    VariantWords run_words, study_words;
    const CLI::App* run = add_run(app, parsed.run_options, paths, run_words);
    const CLI::App* study = add_study(app, parsed.study_options, seeds, study_words);
    const CLI::App* merge = add_merge(app, parsed.merge_options);
    std::string atlas_seeds;
    parsed.atlas_options.study.jobs = default_jobs();
    const CLI::App* atlas = add_atlas(app, parsed.atlas_options, atlas_seeds);
    SweepWords sweep_words;
    parsed.sweep_options.study.jobs = default_jobs();
    const CLI::App* sweep = add_sweep(app, parsed.sweep_options, sweep_words);
    const CLI::App* rules_list =
        app.add_subcommand("rules", "List the rules a variant may change, with their ranges.");

    // Goes before the parse, since CLI11 would otherwise report the same line first in its own
    // words.
    if (const std::string problem = unclear_words(app, argc, argv); !problem.empty()) {
        return failure(problem, usage_for(argc, argv));
    }
    // CLI::Success derives from CLI::ParseError, so its handler has to stand first; the other way
    // round, --help would come out as a failure.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) { // --help and --version, which CLI11 reports as exceptions
        std::ostringstream out, ignored;
        // exit writes the help or version text to the first stream and returns the status to end
        // with. Capturing it in a string leaves the printing to the caller.
        parsed.status = app.exit(help, out, ignored);
        parsed.kind = CommandKind::help;
        parsed.text = out.str();
        return parsed;
    } catch (const CLI::ParseError& error) {
        return failure(error.what(), usage_for(argc, argv));
    }

    if (run->parsed()) {
        // An empty name is a mistake, not a request to skip the file.
        for (std::size_t index = 0; index < run_output_count; ++index) {
            const RunOutput& output = run_outputs[index];
            // The count separates --log "" from a missing --log, as both leave the string empty.
            if (run->get_option(output.option)->count() > 0 && paths[index].empty()) {
                return failure(std::string(output.option) + ": the file name is empty", run_usage);
            }
            // output.path is a pointer to a member, so each row of run_outputs names the field of
            // RunOptions that it fills.
            parsed.run_options.*output.path = given(paths[index]);
        }
        // Has to come after the loop, which is what sets gif_path. The count is asked because the
        // field holds a value whether or not the option was typed.
        if (run->get_option("--gif-every")->count() > 0 && !parsed.run_options.gif_path) {
            return failure("--gif-every: only with --gif, which it is for", run_usage);
        }
        if (std::string problem = read_variant(run_words, parsed.run_options.variant);
            !problem.empty()) {
            return failure(problem, run_usage);
        }
        parsed.kind = CommandKind::run;
    } else if (study->parsed()) {
        StudyOptions& options = parsed.study_options;
        // CLI11 has made sure that --seeds was given, but not that its text is a range.
        if (const std::string error =
                parse_seed_range(seeds, options.first_seed, options.last_seed);
            !error.empty()) {
            return failure(error, study_usage);
        }
        if (std::string problem = read_variant(study_words, options.variant); !problem.empty()) {
            return failure(problem, study_usage);
        }
        parsed.kind = CommandKind::study;
    } else if (merge->parsed()) {
        parsed.kind = CommandKind::merge;
    } else if (atlas->parsed()) {
        AtlasOptions& options = parsed.atlas_options;
        // An empty from_dir means either that --from was not typed, so the seeds are to be run, or
        // that it was typed with an empty name, which the count tells apart. With a folder named
        // there are no seeds to read, since CLI11 has refused the two together.
        if (options.from_dir.empty()) {
            if (atlas->get_option("--from")->count() > 0) {
                return failure("--from: the folder's name is empty", atlas_usage);
            }
            // Stands in for required(), which would also have demanded these options beside
            // --from.
            if (atlas->get_option("--seeds")->count() == 0 ||
                atlas->get_option("--frames")->count() == 0) {
                return failure("--seeds and --frames are required, or --from a study's folder",
                               atlas_usage);
            }
            if (const std::string error = parse_seed_range(atlas_seeds, options.study.first_seed,
                                                           options.study.last_seed);
                !error.empty()) {
                return failure(error, atlas_usage);
            }
        }
        parsed.kind = CommandKind::atlas;
    } else if (sweep->parsed()) {
        SweepOptions& options = parsed.sweep_options;
        if (const std::string error = parse_seed_range(sweep_words.seeds, options.study.first_seed,
                                                       options.study.last_seed);
            !error.empty()) {
            return failure(error, sweep_usage);
        }
        if (std::string problem = read_variant(sweep_words.base, options.study.variant);
            !problem.empty()) {
            return failure(problem, sweep_usage);
        }
        // Keeps the order of the --vary options. The first bad one ends the command, so a returned
        // sweep has each of them parsed.
        for (const std::string& text : sweep_words.vary) {
            VariedRule varied;
            if (std::string problem = parse_varied_rule(text, varied); !problem.empty()) {
                return failure(problem, sweep_usage);
            }
            options.vary.push_back(varied);
        }
        if (sweep_words.combination >= 0 && options.collect) {
            return failure("--combination and --collect: one runs a shard, the other gathers them",
                           sweep_usage);
        }
        // Copied only when given, so that otherwise options.combination keeps its initial state
        // and the -1 does not leave this function.
        if (sweep_words.combination >= 0) {
            options.combination = sweep_words.combination;
        }
        parsed.kind = CommandKind::sweep;
    } else if (rules_list->parsed()) {
        // The listing is text to print with nothing to run, so it goes back as the same kind as
        // --help.
        parsed.kind = CommandKind::help;
        parsed.text = rules_listing();
    } else {
        return failure("a subcommand is required: run, study, merge or atlas",
                       both_usages); // CLI11 makes sure
    }
    parsed.status = 0;
    return parsed;
}

// Accepts FIRST-LAST or a single seed and returns an empty string on success. first and last may
// already be overwritten when a problem is returned: "7-x" leaves 7 and 0. Use them only after an
// empty result.
std::string parse_seed_range(const std::string& text, std::uint16_t& first, std::uint16_t& last) {
    const auto read = [](const char* begin, const char* end, std::uint16_t& seed) {
        const std::optional<std::uint16_t> value =
            platform::parse_seed(std::string_view(begin, static_cast<std::size_t>(end - begin)));
        // Writes 0 for text that is no seed, which is itself a valid seed, so the returned bool is
        // what tells failure from success.
        seed = value.value_or(0);
        return value.has_value();
    };
    const std::string expected =
        "--seeds " + text + ": expected FIRST-LAST, two seeds from 0 to 65535 (e.g. 0-999)";
    if (text.empty()) {
        return "--seeds: the seed range is empty; expected FIRST-LAST, e.g. 0-999";
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    const std::size_t dash = text.find('-');
    // A range of one: "42" gives first and last both 42.
    if (dash == std::string::npos) {
        if (!read(begin, end, first)) {
            return expected;
        }
        last = first;
        return {};
    }
    // Splits at the first dash and leaves the dash out of both halves: "0-999" is read as "0" and
    // "999". If the first half fails, the second is not read and last stays as it was.
    if (!read(begin, begin + dash, first) || !read(begin + dash + 1, end, last)) {
        return expected;
    }
    // Equal ends pass, so "5-5" is one seed, while "9-3" is refused.
    if (first > last) {
        return "--seeds " + text + ": the range is empty, FIRST is above LAST";
    }
    return {};
}

} // namespace lab
