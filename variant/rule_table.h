#pragma once

#include "organism/rules.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace variant {

// One rule a variant may change, by the name users give it.
struct Rule {
    const char* name;
    std::int16_t& (*field)(rules&);
    int lowest;
    int highest; // for founders, the variant's slots
    const char* meaning;
};

// Every rule, in the order a variant is named in.
std::span<const Rule> rule_table();

// The rule of that name, or null.
const Rule* find_rule(std::string_view name);

// The value of a rule in a variant.
std::int16_t rule_value(const Rule& rule, const rules& variant);

// Sets one rule from its value's text, a whole number; empty on success, else one line saying
// which rule, what was wrong and what it allows. Founders are checked against the slots only by
// check_rules, once every rule is set.
std::string set_rule(rules& variant, std::string_view name, std::string_view value);

// "NAME=VALUE", as a command line gives it.
std::string set_rule(rules& variant, std::string_view assignment);

// What no single rule can check: founders within the slots. Empty when the variant is whole.
std::string check_rules(const rules& variant);

// The rules that differ from the program's, "trait2.kill=0, slots=60"; empty for the program's.
std::string describe_rules(const rules& variant);

// The same as a short name for files: "trait2.kill=0_slots=60"; empty for the program's.
std::string rules_file_tag(const rules& variant);

} // namespace variant
