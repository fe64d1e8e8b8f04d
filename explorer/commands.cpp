/*
 * Looks commands up in one constant table, by name or by key, and builds texts from its rows. A
 * row whose last member is a function acts on Pacing directly; a null there leaves the work to the
 * view, which goes by the id. The pointers and the span handed out refer to the static table
 * itself, so they stay valid for the whole run and nobody frees them. The remaining functions turn
 * a seed, a frame and the rules into a picture's file stem or into a link and matching arguments.
 */
#include "explorer/commands.h"

#include "variant/rule_table.h"

#include <array>
#include <cctype>

namespace explorer {

namespace {

using Keys = std::span<const std::string_view>;

// The table's rows hold spans over these arrays, not copies, so the arrays need static storage,
// which namespace scope gives them. A letter is listed once, in lower case, because same_key
// ignores case.
constexpr std::string_view pause_keys[] = {" "};
constexpr std::string_view step_keys[] = {"ArrowRight", "."};
// Both characters are listed because ignoring case does not make "_" match "-"; the same goes for
// "+" and "=" below.
constexpr std::string_view slower_keys[] = {"-", "_"};
constexpr std::string_view faster_keys[] = {"+", "="};
constexpr std::string_view next_keys[] = {"n"};
constexpr std::string_view new_run_keys[] = {"r"};
constexpr std::string_view run_seed_keys[] = {"Enter"};
constexpr std::string_view save_keys[] = {"s"};
constexpr std::string_view tree_keys[] = {"t"};
constexpr std::string_view back_keys[] = {"ArrowLeft", ","};
constexpr std::string_view home_keys[] = {"Home"};
constexpr std::string_view copy_link_keys[] = {"l"};
constexpr std::string_view birth_keys[] = {"b"};
constexpr std::string_view full_screen_keys[] = {"f"};
constexpr std::string_view quit_keys[] = {"Escape", "q"};

// on_pacing is a plain function pointer, which cannot hold a member function's address, hence
// these small wrappers.
void pause(Pacing& pacing) {
    pacing.toggle_pause();
}
void step(Pacing& pacing) {
    pacing.step();
}
void slower(Pacing& pacing) {
    pacing.slower();
}
void faster(Pacing& pacing) {
    pacing.faster();
}
void next_contest(Pacing& pacing) {
    pacing.next_contest();
}
void skip(Pacing& pacing) {
    pacing.skip();
}
void quit(Pacing& pacing) {
    pacing.quit();
}

// Order matters twice: keys_help lists the rows as they stand, and command_for_key returns the
// first row that matches, so a key given to two rows would reach only the earlier one. The fields
// are positional, and the two flags are repeats, then desktop_only; swapping them still compiles.
// A row with empty Keys() can't be reached by key and is left out of the help.
constexpr Command table[] = {
    {CommandId::pause, "pause", "Pause", "PAUSE", "Resume", "RUN", Keys(pause_keys), "Space",
     "pause or resume", false, false, pause},
    {CommandId::step, "step", "Step", "STEP", nullptr, nullptr, Keys(step_keys), "Right or .",
     "one frame", true, false, step},
    {CommandId::slower, "slower", "Slower", "- SLOWER", nullptr, nullptr, Keys(slower_keys), "-",
     "slower", true, false, slower},
    {CommandId::faster, "faster", "Faster", "+ FASTER", nullptr, nullptr, Keys(faster_keys), "+",
     "faster", true, false, faster},
    {CommandId::next_contest, "next_contest", "Next contest", "NEXT", nullptr, nullptr,
     Keys(next_keys), "N", "run to the next contest's survivor screen (again: call it off)", false,
     false, next_contest},
    {CommandId::skip, "skip", "Skip", "SKIP", nullptr, nullptr, Keys(), "",
     "end the survivor screen now", false, false, skip},
    {CommandId::new_run, "new_run", "New run", "NEW RUN", nullptr, nullptr, Keys(new_run_keys), "R",
     "a new run with a new seed", false, false, nullptr},
    {CommandId::run_seed, "run_seed", "Run", "SEED", nullptr, nullptr, Keys(run_seed_keys),
     "digits then Enter", "a run with that seed", false, false, nullptr},
    {CommandId::save, "save", "Save PNG", "SAVE PNG", nullptr, nullptr, Keys(save_keys), "S",
     "save the picture as a PNG", false, false, nullptr},
    {CommandId::tree, "tree", "Tree", "TREE", nullptr, nullptr, Keys(tree_keys), "T",
     "show or hide the tree of the living", false, false, nullptr},
    {CommandId::back, "back", "\u2190 Back", "< BACK", nullptr, nullptr, Keys(back_keys),
     "Left or ,", "one frame back", true, false, nullptr},
    {CommandId::home, "home", "Contest start", "HOME", nullptr, nullptr, Keys(home_keys), "Home",
     "the first frame of this contest", false, false, nullptr},
    {CommandId::copy_link, "copy_link", "Copy link", "LINK", nullptr, nullptr, Keys(copy_link_keys),
     "L", "the moment's link and command", false, false, nullptr},
    {CommandId::birth, "birth", "Go to birth", "", nullptr, nullptr, Keys(birth_keys), "B",
     "the frame the inspected organism was born in", false, false, nullptr},
    {CommandId::full_screen, "full_screen", "Full screen", "", nullptr, nullptr,
     Keys(full_screen_keys), "F", "full screen", false, true, nullptr},
    {CommandId::quit, "quit", "Quit", "QUIT", nullptr, nullptr, Keys(quit_keys), "Esc or Q", "quit",
     false, true, quit},
    {CommandId::download_series, "download_series", "Series CSV", "", nullptr, nullptr, Keys(), "",
     "download this contest's series as CSV", false, false, nullptr},
    {CommandId::download_events, "download_events", "Events CSV", "", nullptr, nullptr, Keys(), "",
     "download the run's events so far as CSV", false, false, nullptr},
};

// Single characters match in either case, so "N" finds "n"; longer names must match exactly, so
// "enter" does not find "Enter". An empty key matches nothing, as no listed key is empty.
bool same_key(std::string_view given, std::string_view listed) {
    if (given.size() == 1 && listed.size() == 1) {
        // std::tolower is undefined for negative values other than EOF, which a plain char can
        // hold for a non-ASCII byte, hence the casts.
        return std::tolower(static_cast<unsigned char>(given[0])) ==
               std::tolower(static_cast<unsigned char>(listed[0]));
    }
    return given == listed;
}

} // namespace

std::span<const Command> commands() {
    return table;
}

// The match is exact, case included, and an unknown name gives null, so callers must check before
// using the result.
const Command* command_named(std::string_view name) {
    for (const Command& command : table) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

const char* label_of(const Command& command, const Pacing& pacing, bool for_panel) {
    const char* paused = for_panel ? command.panel_label_when_paused : command.label_when_paused;
    // A null paused label means the words don't change. While paused, the panel shows "RUN" for
    // the pause row but still "STEP" for the step row.
    if (pacing.paused() && paused != nullptr) {
        return paused;
    }
    return for_panel ? command.panel_label : command.label;
}

const Command* command_for_key(std::string_view key, bool for_page) {
    for (const Command& command : table) {
        // Skipping the row, rather than returning null at once, lets a later row that lists the
        // same key still answer for the page.
        if (for_page && command.desktop_only) {
            continue;
        }
        for (const std::string_view listed : command.keys) {
            if (same_key(key, listed)) {
                return &command;
            }
        }
    }
    return nullptr;
}

std::string keys_help(bool for_page) {
    std::string help;
    for (const Command& command : table) {
        if (command.keys.empty() || (for_page && command.desktop_only)) {
            continue;
        }
        // Testing the text built so far, not the row's position, keeps a separator from leading
        // the help when earlier rows are skipped.
        help += help.empty() ? "" : "; ";
        help += std::string(command.keys_in_words) + " " + command.help;
    }
    return help;
}

// Seed 5 at frame 120 gives "organisms-5-120", or "organisms-5-120-survivor" on a survivor screen.
std::string picture_stem(std::uint16_t seed, std::int64_t frame, bool survivor_screen) {
    return "organisms-" + std::to_string(seed) + "-" + std::to_string(frame) +
           (survivor_screen ? "-survivor" : "");
}

std::string picture_stem(std::uint16_t seed, std::int64_t frame, bool survivor_screen,
                         const rules& variant) {
    // The rules' tag comes last, after any "-survivor"; under the faithful rules the stem equals
    // that of the shorter overload.
    return picture_stem(seed, frame, survivor_screen) +
           (variant == faithful_rules ? std::string() : "-" + variant::rules_file_tag(variant));
}

MomentLink moment_link(std::uint16_t seed, std::int64_t frame, const rules& variant) {
    MomentLink link;
    link.query = "?seed=" + std::to_string(seed) + "&frame=" + std::to_string(frame);
    link.arguments = "--seed " + std::to_string(seed) + " --frame " + std::to_string(frame);
    for (const variant::Rule& rule : variant::rule_table()) {
        const std::int16_t value = variant::rule_value(rule, variant);
        // Only rules that differ from the faithful ones are written, so a faithful run's link has
        // just the seed and frame. Both texts are extended from the same string, which keeps the
        // link and the command in step.
        if (value != variant::rule_value(rule, faithful_rules)) {
            const std::string set = std::string(rule.name) + "=" + std::to_string(value);
            link.query += "&set=" + set;
            link.arguments += " --set " + set;
        }
    }
    return link;
}

} // namespace explorer
