/*
 * Ties each tunable rule to a text name, a range and a way to reach its member in a rules object,
 * through one constant table. Lookup, setting, error messages and variant names all walk that
 * table, so a new row reaches all of them with no other change. A text assignment is split at its
 * equals sign, looked up by name, parsed, checked against the row's range and only then written.
 * Setters and the final check report by string, where empty means success. The cross-rule check
 * belongs after the last assignment, since it compares two members.
 */
#include "variant/rule_table.h"

#include <charconv>

namespace variant {

namespace {

// The lambda captures nothing, so it converts to the plain function pointer a Rule holds. The
// spelled-out reference return type matters: a deduced one would return a copy, and set_rule could
// not write through it.
#define ORGANISMS_RULE_FIELD(expression) [](rules& r) -> std::int16_t& { return r.expression; }

// The ranges keep every sum the simulation forms well inside 16 bits for the sizes a run
// reaches, and each rule within what it can mean (a draw's span at least 1, a table of 2 to 64).
constexpr Rule table[] = {
    {"trait0.kill", ORGANISMS_RULE_FIELD(kill_bonus[0]), -100, 100,
     "added to the fight bound of a carrier of trait 0 (higher: harder to kill)"},
    {"trait1.kill", ORGANISMS_RULE_FIELD(kill_bonus[1]), -100, 100,
     "added to the fight bound of a carrier of trait 1"},
    {"trait2.kill", ORGANISMS_RULE_FIELD(kill_bonus[2]), -100, 100,
     "added to the fight bound of a carrier of trait 2"},
    {"trait3.kill", ORGANISMS_RULE_FIELD(kill_bonus[3]), -100, 100,
     "added to the fight bound of a carrier of trait 3"},
    {"trait0.litter", ORGANISMS_RULE_FIELD(litter_bonus[0]), -64, 64,
     "added to the litter limit for each parent carrying trait 0"},
    {"trait1.litter", ORGANISMS_RULE_FIELD(litter_bonus[1]), -64, 64,
     "added to the litter limit for each parent carrying trait 1"},
    {"trait2.litter", ORGANISMS_RULE_FIELD(litter_bonus[2]), -64, 64,
     "added to the litter limit for each parent carrying trait 2"},
    {"trait3.litter", ORGANISMS_RULE_FIELD(litter_bonus[3]), -64, 64,
     "added to the litter limit for each parent carrying trait 3"},
    {"litter.base", ORGANISMS_RULE_FIELD(litter_base), -64, 64,
     "the litter limit before the parents' bonuses; a litter holds at most limit + 1"},
    {"inherit.none", ORGANISMS_RULE_FIELD(inherit_none), 0, 8,
     "a child has a trait when random(8) is below none + each x parents carrying it"},
    {"inherit.each", ORGANISMS_RULE_FIELD(inherit_each), 0, 8,
     "added to that chance for each parent carrying the trait"},
    {"mutation.low", ORGANISMS_RULE_FIELD(mutation_low), -20, 20,
     "the smallest change of a child's size from its size parent's"},
    {"mutation.span", ORGANISMS_RULE_FIELD(mutation_span), 1, 40,
     "how many changes of size are drawn from, low upwards"},
    {"child.min_size", ORGANISMS_RULE_FIELD(child_min_size), 0, 50,
     "a smaller child's size is raised to this"},
    {"infertile", ORGANISMS_RULE_FIELD(infertile_period), 0, 1000,
     "frames a parent or a newborn stays infertile (and cannot be killed)"},
    {"fight.base", ORGANISMS_RULE_FIELD(fight_base), -100, 100,
     "first term of the fight bound, base - other's size + own size + kill bonus"},
    {"fight.kill_draw", ORGANISMS_RULE_FIELD(kill_draw), -1, 100,
     "a fight draw at most this kills a fertile organism at risk"},
    {"slots", ORGANISMS_RULE_FIELD(slots), 2, max_slot_count, "organism slots in the table"},
    {"founders", ORGANISMS_RULE_FIELD(founders), 2, max_slot_count,
     "living organisms a contest is seeded with, from slot 0 (at most the slots)"},
    {"sight", ORGANISMS_RULE_FIELD(sight_margin), 0, 200,
     "added to the two radii for the box in which a smaller organism flees"},
    {"contact", ORGANISMS_RULE_FIELD(contact_margin), -20, 200,
     "added to the two radii for the box in which two organisms fight and mate (only "
     "organisms in sight are tested)"},
    {"speed.threshold", ORGANISMS_RULE_FIELD(speed_threshold), 0, 100,
     "a velocity component beyond threshold - size is limited"},
    {"speed.limit", ORGANISMS_RULE_FIELD(speed_limit), 0, 100,
     "the value, less the size, that a limited component takes"},
};

#undef ORGANISMS_RULE_FIELD

std::string range_text(const Rule& rule) {
    return std::to_string(rule.lowest) + " to " + std::to_string(rule.highest);
}

bool is_founders(const Rule& rule) {
    return std::string_view(rule.name) == "founders";
}

// Works on a copy because a rule's accessor takes a non-const rules object. Walking the table
// rather than the order of assignment gives equal variants equal text.
std::string joined(const rules& variant, const char* between, const char* assign) {
    rules copy = variant;
    std::string text;
    for (const Rule& rule : table) {
        const std::int16_t value = rule.field(copy);
        if (value == rule_value(rule, faithful_rules)) {
            continue;
        }
        // Text is still empty only before the first differing rule, so no separator leads or
        // trails.
        if (!text.empty()) {
            text += between;
        }
        text += rule.name;
        text += assign;
        text += std::to_string(value);
    }
    return text;
}

} // namespace

std::span<const Rule> rule_table() {
    return table;
}

// The pointer leads into the static table, so it stays valid and the caller must not free it. The
// match is exact, including case and spaces.
const Rule* find_rule(std::string_view name) {
    for (const Rule& rule : table) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

std::int16_t rule_value(const Rule& rule, const rules& variant) {
    rules copy = variant;
    return rule.field(copy);
}

// The variant is written only in the last step, so a refused name or value leaves it as it was.
std::string set_rule(rules& variant, std::string_view name, std::string_view value) {
    const Rule* rule = find_rule(name);
    if (rule == nullptr) {
        std::string names;
        for (const Rule& known : table) {
            names += names.empty() ? "" : ", ";
            names += known.name;
        }
        return "unknown rule '" + std::string(name) + "' (the rules: " + names + ")";
    }
    // Wider than the 16-bit member, so that 70000 is parsed whole and refused by range instead of
    // wrapping to 4464.
    long long number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    const std::string allowed = " (a whole number from " + range_text(*rule) + ")";
    // Parsing stops at the first character that does not fit: "12x" stops at the x, short of the
    // end, and is refused. A leading plus or space fails at once, while a minus is accepted.
    if (value.empty() || error == std::errc::invalid_argument || stop != end) {
        return "rule " + std::string(rule->name) + ": '" + std::string(value) +
               "' is not a whole number" + allowed;
    }
    // On overflow from_chars leaves number at 0, which many ranges allow, so the error code has to
    // be tested as well as the bounds.
    if (error == std::errc::result_out_of_range || number < rule->lowest ||
        number > rule->highest) {
        return "rule " + std::string(rule->name) + ": " + std::string(value) +
               " is outside its range" + allowed;
    }
    // The narrowing keeps the value only while the row's bounds themselves fit in 16 bits.
    rule->field(variant) = static_cast<std::int16_t>(number);
    return {};
}

// Splits at the first equals sign and trims nothing: "slots=60=1" fails on the value "60=1", and
// "slots = 60" fails on the name "slots ".
std::string set_rule(rules& variant, std::string_view assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos) {
        return "'" + std::string(assignment) + "' is not NAME=VALUE";
    }
    return set_rule(variant, assignment.substr(0, equals), assignment.substr(equals + 1));
}

std::string check_rules(const rules& variant) {
    if (variant.founders > variant.slots) {
        // The row is needed for its lowest bound. range_text would not serve here, as it prints
        // the table's fixed upper bound instead of this variant's slots.
        for (const Rule& rule : table) {
            if (is_founders(rule)) {
                return "rule founders: " + std::to_string(variant.founders) +
                       " is outside its range (a whole number from " + std::to_string(rule.lowest) +
                       " to slots, here " + std::to_string(variant.slots) + ")";
            }
        }
    }
    return {};
}

std::string describe_rules(const rules& variant) {
    return joined(variant, ", ", "=");
}

// Some rule names, such as child.min_size, contain an underscore themselves, so a tag cannot be
// split back into rules at underscores alone.
std::string rules_file_tag(const rules& variant) {
    return joined(variant, "_", "=");
}

} // namespace variant
