/*
 * Checks the explorer's command table and the strings it builds for a moment of a run. The table
 * is walked once for clashing names and keys, then keys are looked up for the desktop and for the
 * page, since a key such as Escape may act on one view and do nothing on the other. The remaining
 * tests pin the wording of help, picture names, links and arguments, so a change of format shows
 * up here.
 */
#include "explorer/commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>

namespace {

using explorer::CommandId;

// A key given to two commands would do only the first; a name given twice would make the
// page's request ambiguous.
TEST(Commands, EachNameAndKeyBelongsToOneCommand) {
    // One set holds the keys of all commands, so a key repeated within one command fails as well.
    std::set<std::string> names, keys;
    for (const explorer::Command& command : explorer::commands()) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        for (const std::string_view key : command.keys) {
            std::string folded(key);
            if (folded.size() == 1) {
                // Letters are folded because N and n both find next_contest and must count as one
                // key; longer names such as ArrowRight keep their case. tolower needs a value that
                // fits unsigned char, hence the inner cast.
                folded[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
            }
            EXPECT_TRUE(keys.insert(folded).second) << command.name << ": " << key;
        }
        // Addresses are compared, so the lookup must return the table's own entry, not a copy.
        EXPECT_EQ(explorer::command_named(command.name), &command);
        EXPECT_LE(std::string(command.panel_label).size(), 8u) << command.name;
    }
    EXPECT_EQ(explorer::command_named("toggle_pause"), nullptr);
}

TEST(Commands, KeysFindTheirCommandOnEachView) {
    const struct {
        const char* key;
        bool page;
        std::optional<CommandId> command;
    } cases[] = {
        {" ", false, CommandId::pause},        {"ArrowRight", true, CommandId::step},
        {".", false, CommandId::step},         {"N", true, CommandId::next_contest},
        {"n", false, CommandId::next_contest}, {"=", true, CommandId::faster},
        {"_", false, CommandId::slower},       {"S", true, CommandId::save},
        {"Escape", false, CommandId::quit},    {"Q", false, CommandId::quit},
        {"Escape", true, std::nullopt},        {"f", true, std::nullopt}, // the browser's own
        {"f", false, CommandId::full_screen},  {"x", false, std::nullopt},
        {"Enter", true, CommandId::run_seed},  {"ArrowLeft", false, CommandId::back},
        {",", true, CommandId::back},          {"Home", true, CommandId::home},
        {"L", false, CommandId::copy_link},    {"ArrowUp", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const explorer::Command* command = explorer::command_for_key(c.key, c.page);
        // A null result has no id to read, so it becomes the empty optional that the cases use for
        // a key without a command.
        EXPECT_EQ(command != nullptr ? std::optional<CommandId>(command->id) : std::nullopt,
                  c.command)
            << '"' << c.key << "\" on the " << (c.page ? "page" : "desktop");
    }
}

TEST(Commands, HelpNamesTheKeysOfEachView) {
    const std::string desktop = explorer::keys_help(false);
    const std::string page = explorer::keys_help(true);
    EXPECT_EQ(desktop.rfind("Space pause or resume; Right or . one frame;", 0), 0u) << desktop;
    EXPECT_NE(desktop.find("Esc or Q quit"), std::string::npos);
    EXPECT_EQ(page.find("quit"), std::string::npos) << page;
    EXPECT_EQ(page.find("full screen"), std::string::npos) << page;
}

TEST(Commands, PicturesAreNamedBySeedAndFrame) {
    EXPECT_EQ(explorer::picture_stem(5, 100, false), "organisms-5-100");
    EXPECT_EQ(explorer::picture_stem(65535, 1, true), "organisms-65535-1-survivor");
}

// A moment's link and command carry the variant, so that they open the same world.
TEST(Commands, AMomentsLinkAndCommandCarryTheRules) {
    rules variant = faithful_rules;
    variant.slots = 60;
    // Set after slots, yet expected before it below: the order of the text does not follow the
    // order of assignment.
    variant.kill_bonus[2] = 0;
    const explorer::MomentLink faithful = explorer::moment_link(42, 250000, faithful_rules);
    EXPECT_EQ(faithful.query, "?seed=42&frame=250000");
    EXPECT_EQ(faithful.arguments, "--seed 42 --frame 250000");
    const explorer::MomentLink changed = explorer::moment_link(7, 3, variant);
    EXPECT_EQ(changed.query, "?seed=7&frame=3&set=trait2.kill=0&set=slots=60");
    EXPECT_EQ(changed.arguments, "--seed 7 --frame 3 --set trait2.kill=0 --set slots=60");
}

} // namespace
