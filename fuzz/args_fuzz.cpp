// The lab's command line from arbitrary words: the input split on NUL bytes, as the words of a
// real argv are, so that they may hold spaces, newlines and any other byte. Whatever the words,
// the parse must end in help, one error line with the usage, or options the commands can trust.
#include "lab/command_line.h"
#include "variant/rule_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Bounds on what is built from one input: at most 24 words after the program name, each cut at 256
// bytes.
constexpr std::size_t max_words = 24;
constexpr std::size_t max_word_length = 256;
constexpr std::int64_t max_frames = std::int64_t{1} << 40;

// Any value of the type is a seed; the range check lies in CLI11 reading it into this type.
static_assert(std::is_same_v<decltype(lab::RunOptions::seed), std::uint16_t>);
static_assert(std::is_same_v<decltype(lab::StudyOptions::first_seed), std::uint16_t>);
static_assert(std::is_same_v<decltype(lab::StudyOptions::last_seed), std::uint16_t>);

// Aborting is what makes the fuzzer report the input as a failure; the message on stderr tells
// which check it broke.
[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "args fuzz: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

// The program name comes first, as argv[0]. Each NUL ends a word, so two in a row make an empty
// one: the bytes of "run", NUL, NUL, "x" give organisms-lab, run, an empty word and x. Bytes past
// a word's length limit are dropped up to its next NUL.
std::vector<std::string> split_words(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"organisms-lab"};
    std::string word;
    for (std::size_t index = 0; index < size && words.size() <= max_words; ++index) {
        if (data[index] == 0) {
            words.push_back(word);
            word.clear();
        } else if (word.size() < max_word_length) {
            word += static_cast<char>(data[index]);
        }
    }
    // With nothing after the final NUL no word is added, so an empty last word needs a NUL of its
    // own.
    if (!word.empty() && words.size() <= max_words) { // the last word needs no NUL after it
        words.push_back(word);
    }
    return words;
}

// An output that wasn't asked for has no value and passes; only one that is present but empty
// fails.
void check_path(const std::optional<std::string>& path) {
    if (path && path->empty()) {
        fail("an output path given but empty", "");
    }
}

void check_frames(std::int64_t frames) {
    if (frames < 1 || frames > max_frames) {
        fail("frames out of 1 to 2^40", std::to_string(frames));
    }
}

// Each rule is held to the range in its own table entry. Founders and slots are then compared with
// each other, since two values can each be in range and still not fit together.
void check_rules(const rules& variant) {
    for (const variant::Rule& rule : variant::rule_table()) {
        const int value = variant::rule_value(rule, variant);
        if (value < rule.lowest || value > rule.highest) {
            fail("a rule outside its range", rule.name);
        }
    }
    if (variant.founders > variant.slots) {
        fail("more founders than slots", std::to_string(variant.founders));
    }
}

// The message must be a single line without a line break, even though the words it may quote can
// contain newlines. The usage is matched at its start only.
void check_error(const lab::ParsedCommand& parsed) {
    if (parsed.status != lab::status_bad_arguments) {
        fail("an error whose status is not 2", std::to_string(parsed.status));
    }
    if (parsed.text.empty() || parsed.text.find_first_of("\n\r") != std::string::npos) {
        fail("an error message that is not one line", parsed.text);
    }
    if (parsed.usage.rfind("usage: organisms-lab ", 0) != 0) {
        fail("an error without the usage", parsed.usage);
    }
}

// Help and errors return from their own cases because they have their own status rules. The
// commands that would go on to run break out of the switch instead and share the zero status check
// at the end.
void check(const lab::ParsedCommand& parsed) {
    switch (parsed.kind) {
    case lab::CommandKind::help:
        if (parsed.status != 0 || parsed.text.empty()) {
            fail("help with a status other than 0 or no text", parsed.text);
        }
        return;
    case lab::CommandKind::error: check_error(parsed); return;
    case lab::CommandKind::run:
        check_frames(parsed.run_options.frames);
        for (const lab::RunOutput& output : lab::run_outputs) {
            // The table holds pointers to members of the run options, so an output added to it is
            // checked here without another line.
            check_path(parsed.run_options.*output.path);
        }
        if (parsed.run_options.gif_every < 1) {
            fail("a GIF taking every 0th frame or fewer",
                 std::to_string(parsed.run_options.gif_every));
        }
        check_rules(parsed.run_options.variant);
        break;
    case lab::CommandKind::study: {
        // An empty --out gets through; the study itself refuses it, before writing anything.
        const lab::StudyOptions& options = parsed.study_options;
        // Equal seeds pass: a study of a single seed is valid.
        if (options.first_seed > options.last_seed) {
            fail("a study whose first seed is above its last", std::to_string(options.first_seed));
        }
        check_frames(options.frames);
        if (options.jobs < 1 || options.jobs > 4096) {
            fail("jobs out of 1 to 4096", std::to_string(options.jobs));
        }
        check_rules(options.variant);
        break;
    }
    case lab::CommandKind::sweep: {
        const lab::SweepOptions& options = parsed.sweep_options;
        if (options.study.first_seed > options.study.last_seed) {
            fail("a sweep whose first seed is above its last", "");
        }
        check_frames(options.study.frames);
        check_rules(options.study.variant);
        if (options.vary.empty()) {
            fail("a sweep that varies nothing", "");
        }
        for (const lab::VariedRule& varied : options.vary) {
            // The name must be one the rule table knows, and there must be at least one value to
            // try for it.
            if (varied.values.empty() || variant::find_rule(varied.name) == nullptr) {
                fail("a varied rule without values or name", varied.name);
            }
        }
        break;
    }
    case lab::CommandKind::merge:
        if (parsed.merge_options.dirs.empty()) {
            fail("a merge of no folders", "");
        }
        break;
    }
    // Reached only by commands that parsed, so any status but 0 contradicts the kind.
    if (parsed.status != 0) {
        fail("a command parsed with a status other than 0", std::to_string(parsed.status));
    }
}

} // namespace

// One fuzz input is one parse. The argv pointers point into the strings of `words`, so that vector
// must stay alive and unchanged until the parse and its checks are done.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> words = split_words(data, size);
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    argv.push_back(nullptr); // as the system's argv ends
    // The count leaves out the closing null pointer, and is at least 1 because the program name is
    // always there.
    check(lab::parse_command_line(static_cast<int>(words.size()), argv.data()));
    return 0;
}
