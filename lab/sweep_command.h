#pragma once

#include "lab/outcome.h"
#include "lab/study_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// One rule of a sweep and the values it takes, in the order given.
struct VariedRule {
    std::string name;
    std::vector<std::int16_t> values;
};

struct SweepOptions {
    StudyOptions study; // seeds, frames, jobs and the rules every combination starts from
    std::vector<VariedRule> vary;
    std::string out_dir;
    bool plots = false;
    std::optional<std::int64_t> combination; // run only this one (from 0), write no table
    bool collect = false; // run nothing: gather the combinations' folders into the tables
};

// Every combination of the varied rules (the first varied slowest), each a study of every seed
// on every core in a folder of its own under out_dir, then sweep.csv and sweep.json with one
// row per combination, and with --plots a chart of each measure against each varied rule.
CommandOutcome sweep(const SweepOptions& options);

// "NAME=V1,V2,...": empty on success, else one line naming the rule and its range.
std::string parse_varied_rule(const std::string& text, VariedRule& varied);

} // namespace lab
