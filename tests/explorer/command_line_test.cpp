/*
 * Runs tables of command lines through the explorer's parser and compares the outcome with what
 * the user should get. A small helper puts a program name in front of the arguments and makes the
 * call. The result's kind decides what is looked at next: the options of a run, or the text of an
 * error or of help. Error messages are compared in full, so rewording one in the parser means
 * changing it here too.
 */
#include "explorer/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using explorer::ParsedCommandLine;
using Kind = ParsedCommandLine::Kind;

// The vector comes by value, so the name goes in front of a copy. Nothing follows the last
// argument, unlike the null pointer that ends main's argv, so the parser has to stop by the count.
ParsedCommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "organisms-explorer");
    return explorer::parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(ExplorerCommandLine, AcceptsWhatTheHelpSays) {
    const struct {
        std::vector<const char*> arguments;
        // Empty means that no --seed was given, which is not the same as seed 0.
        std::optional<std::uint16_t> seed;
        // An index into the speeds 1/4, 1/2, 1, 2, 4, 8, 16 and max, counted from 0: 0.5 is 1, 16x
        // is 6, and a line with no --speed gives 2, the speed 1.
        int speed;
        bool paused;
        std::int64_t frame = 0;
    } cases[] = {
        {{}, std::nullopt, 2, false},
        {{"--seed", "0"}, 0, 2, false},
        {{"--seed", "65535"}, 65535, 2, false},
        {{"--seed=00042"}, 42, 2, false},
        {{"--seed", "000007"}, 7, 2, false},
        {{"--speed", "1/4"}, std::nullopt, 0, false},
        {{"--speed", "0.5"}, std::nullopt, 1, false},
        {{"--speed", "16x"}, std::nullopt, 6, false},
        {{"--speed=max", "--paused", "--seed", "7"}, 7, 7, true},
        {{"--paused"}, std::nullopt, 2, true},
        {{"--seed", "42", "--frame", "1"}, 42, 2, false, 1},
        {{"--frame=10000000"}, std::nullopt, 2, false, 10'000'000},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.arguments);
        ASSERT_EQ(parsed.kind, Kind::run) << parsed.text;
        EXPECT_EQ(parsed.options.seed, c.seed);
        EXPECT_EQ(parsed.options.speed, c.speed);
        EXPECT_EQ(parsed.options.frame, c.frame);
        EXPECT_EQ(parsed.options.paused, c.paused);
    }
}

TEST(ExplorerCommandLine, RefusesBadArgumentsInOneLine) {
    const struct {
        std::vector<const char*> arguments;
        const char* problem;
    } cases[] = {
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "65536"}, "--seed: \"65536\" is not a whole number from 0 to 65535"},
        {{"--seed", "-1"}, "--seed: \"-1\" is not a whole number from 0 to 65535"},
        {{"--seed", "0x10"}, "--seed: \"0x10\" is not a whole number from 0 to 65535"},
        {{"--seed", ""}, "--seed: \"\" is not a whole number from 0 to 65535"},
        {{"--seed", "1", "--seed", "2"}, "--seed given twice"},
        {{"--speed", "3"}, "--speed: expected 1/4, 1/2, 1, 2, 4, 8, 16 or max, not \"3\""},
        {{"--speed"}, "--speed needs a value"},
        {{"--paused=yes"}, "--paused takes no value"},
        {{"--fast"}, "unknown argument \"--fast\""},
        {{"--frame", "0"}, "--frame: expected a whole number from 1 to 10000000, not \"0\""},
        {{"--frame", "10000001"},
         "--frame: expected a whole number from 1 to 10000000, not \"10000001\""},
        {{"--frame", "5e3"}, "--frame: expected a whole number from 1 to 10000000, not \"5e3\""},
        {{"--frame", "1", "--frame=2"}, "--frame given twice"},
        {{"run\nnow"}, "unknown argument \"run\\nnow\""},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.arguments);
        EXPECT_EQ(parsed.kind, Kind::error);
        EXPECT_EQ(parsed.text, c.problem);
    }
}

// The file first, then each --set over it; bad rules are one line naming the rule and its range.
TEST(ExplorerCommandLine, RunsVariantsOfTheRules) {
    // Only the first equals sign ends the option's name, so --set=slots=60 hands over slots=60.
    const ParsedCommandLine knockout = parse({"--set", "trait2.kill=0", "--set=slots=60"});
    ASSERT_EQ(knockout.kind, Kind::run) << knockout.text;
    EXPECT_EQ(knockout.options.variant.kill_bonus[2], 0);
    EXPECT_EQ(knockout.options.variant.slots, 60);
    EXPECT_EQ(parse({}).options.variant, faithful_rules);
    const struct {
        std::vector<const char*> arguments;
        // The upper limit of founders is the value of slots, so 31 is refused while slots is 30.
        const char* problem;
    } cases[] = {
        {{"--set", "slots=65"},
         "--set rule slots: 65 is outside its range (a whole number from 2 to 64)"},
        {{"--set", "founders=31"},
         "rule founders: 31 is outside its range (a whole number from 2 to slots, here 30)"},
        {{"--rules", "/nonexistent/k.toml"},
         "--rules /nonexistent/k.toml: No such file or directory"},
        {{"--set"}, "--set needs a value"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parse(c.arguments);
        EXPECT_EQ(parsed.kind, Kind::error);
        EXPECT_EQ(parsed.text, c.problem);
    }
}

TEST(ExplorerCommandLine, HelpWinsOverEverythingElse) {
    for (const auto& arguments :
         {std::vector<const char*>{"--help"}, std::vector<const char*>{"--seed", "x", "-h"}}) {
        const ParsedCommandLine parsed = parse(arguments);
        EXPECT_EQ(parsed.kind, Kind::help);
        // Searching backwards from position 0 can match there alone, which makes this a test that
        // the text starts with the usage; more may follow.
        EXPECT_EQ(parsed.text.rfind(explorer::usage, 0), 0u);
    }
}

} // namespace
