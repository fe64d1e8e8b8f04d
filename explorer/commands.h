#pragma once

#include "explorer/pacing.h"

#include "organism/rules.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The explorer's commands, each written once: the keys that give it, its button's labels, the
// words that explain it and what it does to the pacing. The desktop window and the page are
// both built from this table; the page asks for a command by its name.
//
//     if (const Command* command = command_for_key("ArrowRight")) { act(command->id); }
namespace explorer {

enum class CommandId {
    pause,
    step,
    slower,
    faster,
    next_contest,
    skip,
    new_run,  // a new run with a seed the view draws
    run_seed, // a new run with the seed typed into the field
    save,
    tree,        // the tree of the living shown or hidden
    back,        // one frame back
    home,        // to the first frame of this contest
    copy_link,   // the moment as a link (and, on the desktop, as a command)
    birth,       // to the frame the inspected organism (a node of the tree, say) was born in
    full_screen, // the desktop window only
    quit,        // the desktop window only: a page is closed by the browser
    // The page only, by its buttons: what it shows as files (the desktop writes no CSV).
    download_series,
    download_events,
};

struct Command {
    CommandId id;
    const char* name;        // how the page names it: "next_contest"
    const char* label;       // the page's button: "Next contest"
    const char* panel_label; // the desktop panel's button, at most 8 characters: "NEXT"
    // The buttons' words while paused, where they differ ("Resume", "RUN"); else null.
    const char* label_when_paused;
    const char* panel_label_when_paused;
    // The keys that give it outside a field, as a browser's KeyboardEvent.key names them; a
    // letter either way up. None: only its button.
    std::span<const std::string_view> keys;
    const char* keys_in_words; // "Right or ."
    const char* help;          // what it does, after the keys: "one frame"
    bool repeats;              // a held key gives it again and again
    bool desktop_only;
    // What it does to the pacing, when that is all it does; the view does the rest.
    void (*on_pacing)(Pacing&);
};

// Every command, in the order the help lists them.
std::span<const Command> commands();

// The command of that name, or none.
const Command* command_named(std::string_view name);

// The button's words in the state the pacing is in, on the page or on the desktop panel.
const char* label_of(const Command& command, const Pacing& pacing, bool for_panel);

// The command a key gives outside a field (`for_page`: among the page's), or none.
const Command* command_for_key(std::string_view key, bool for_page);

// The keys and what they do, for a help text: "Space pause or resume; Right or . one frame; ..."
std::string keys_help(bool for_page);

// The name a saved picture gets, without ".png": organisms-SEED-FRAME, with "-survivor" for a
// survivor screen.
std::string picture_stem(std::uint16_t seed, std::int64_t frame, bool survivor_screen);
// The same for a run of a variant, its rules after it: "organisms-5-120-trait2.kill=0_slots=60".
std::string picture_stem(std::uint16_t seed, std::int64_t frame, bool survivor_screen,
                         const rules& variant);

// A moment of a run, as the explorer page's address query and as this program's arguments, a
// variant's rules included: "?seed=5&frame=100&set=slots=60", "--seed 5 --frame 100 --set
// slots=60".
struct MomentLink {
    std::string query;
    std::string arguments;
};
MomentLink moment_link(std::uint16_t seed, std::int64_t frame, const rules& variant);

} // namespace explorer
