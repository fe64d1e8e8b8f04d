/*
 * Turns a study's record into the text of summary.json and back. summary_json writes the
 * parameters, figures worked out from the totals, the raw totals with the chart data, and the
 * manifest; read_summary_json rebuilds the record from all of these but the figures. Writers and
 * readers share field names and array orders, so a change on one side needs its match on the
 * other. Histograms and lists are added to on reading, not replaced, so the record should start
 * out empty. read_manifest takes a shorter way, an event parser that keeps the manifest alone.
 */
#include "lab/study_json.h"

#include "organism/traits.h"
#include "variant/rule_table.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

namespace lab {

namespace {

using Json = nlohmann::ordered_json;

#ifndef ORGANISMS_VERSION
// Stands in when the build defines no version, so that program_version() has something to return.
#define ORGANISMS_VERSION "unknown"
#endif

// Written at the top of summary.json and compared when it is read, by ManifestReader as well as
// read_summary_json; a file under another name is refused by both.
constexpr const char* format_name = "organisms-lab study";
// read_summary_json accepts this number alone, neither older nor newer, so it has to change
// whenever the layout does. read_manifest does not look at it.
constexpr int format_version = 4;

// Pairs in an array rather than an object, whose keys would have to be strings: value 3 seen twice
// and value 7 once give [[3,2],[7,1]].
Json histogram_json(const Histogram& histogram) {
    Json pairs = Json::array();
    for (const auto& [value, times] : histogram) {
        pairs.push_back({value, times});
    }
    return pairs;
}

Json measure_json(const Measure& measure) {
    return {
        {"value", measure.value}, {"low", measure.interval.low}, {"high", measure.interval.high}};
}

// figures_json calls this only once a contest has finished or the histogram is known to have
// entries, so mean and quantiles are not asked of a study without results.
Json distribution_json(const Histogram& histogram) {
    return {{"mean", mean_of(histogram)},
            {"median", quantile_of(histogram, 0.5)},
            {"percentile_90", quantile_of(histogram, 0.9)}};
}

// The interval comes as fractions and is scaled by 100 to the unit of "percent": 3 hits of 12
// trials give 25 percent. No trials give 0 percent instead of a division by zero.
Json share_json(std::int64_t hits, std::int64_t trials) {
    const Interval interval = wilson_interval(hits, trials);
    return {{"count", hits},
            {"of", trials},
            {"percent",
             trials > 0 ? 100.0 * static_cast<double>(hits) / static_cast<double>(trials) : 0.0},
            {"low", 100 * interval.low},
            {"high", 100 * interval.high}};
}

Json groups_json(const GroupMeasures& g) {
    return {{"deaths_per_1000_fertile_frames", measure_json(g.deaths_per_1000_fertile_frames)},
            {"children_per_1000_frames_alive", measure_json(g.children_per_1000_frames)},
            {"lifetime_children", measure_json(g.lifetime_children)}};
}

// A number, or null where it is undefined (JSON has no infinity or NaN).
Json number_json(double value) {
    return std::isfinite(value) ? Json(value) : Json();
}

// Each number goes through number_json by itself, so one undefined bound becomes null while the
// others keep their values.
Json comparison_json(const Comparison& c) {
    return {{"value", number_json(c.value)},
            {"low", number_json(c.interval.low)},
            {"high", number_json(c.interval.high)},
            {"control", number_json(c.control)},
            {"difference_low", number_json(c.difference.low)},
            {"difference_high", number_json(c.difference.high)}};
}

// Serves a single trait and the pooled control alike. The littermates' comparison is the one with
// two more members, the numbers of animals on either side of it.
Json control_json(const ControlMeasures& m) {
    Json littermates = comparison_json(m.littermates);
    littermates["carriers"] = m.littermate_carriers;
    littermates["non_carriers"] = m.littermate_non_carriers;
    return {{"deaths_rate_ratio_same_frame", comparison_json(m.deaths)},
            {"children_rate_ratio_same_frame", comparison_json(m.children)},
            {"lifetime_children_ratio_littermates", littermates},
            {"selection_per_generation", comparison_json(m.selection)},
            {"share_at_end_percent", comparison_json(m.share_at_end)}};
}

// The figures summary.txt gives, computed the same way.
Json figures_json(const StudyTotals& totals) {
    Json figures;
    figures["contests_finished"] = totals.finished();
    figures["contests_unfinished"] = totals.unfinished;
    // Indexed by the group constants, so the order of the names must follow theirs.
    const char* names[group_count] = {"non_carriers", "carriers", "founders"};
    Json selection = Json::array();
    for (int h = 0; h < trait_count; ++h) {
        const TraitMeasures m = measures_of(totals.selection[h], totals.seeds);
        const ControlMeasures against = control_measures(totals.control, h);
        Json trait;
        trait["trait"] = h;
        trait["effect"] = trait_descriptions[h].effect;
        trait["verdict"] = verdict_text(against.verdict);
        trait["against_control"] = control_json(against);
        Json crude;
        // Founders are left out of each trait's crude figures; they get one entry for the whole
        // study further down.
        for (int group = non_carriers; group <= carriers; ++group) {
            crude[names[group]] = groups_json(m.groups[group]);
        }
        crude["share_at_end_percent"] = measure_json(m.share_at_end);
        trait["crude"] = crude;
        selection.push_back(trait);
    }
    figures["verdict_rule"] = verdict_rule;
    figures["selection"] = selection;
    // Given once for the study and taken from the groups of trait 0.
    figures["founders"] =
        groups_json(measures_of(totals.selection[0], totals.seeds).groups[founders]);
    const ControlMeasures pooled = pooled_control_measures(totals.control);
    const ShadowVerdicts shadows = shadow_verdicts(totals.control);
    Json control = control_json(pooled);
    const TraitMeasures crude = measures_of(totals.control.crude, totals.seeds);
    control["crude"] = {{"non_carriers", groups_json(crude.groups[non_carriers])},
                        {"carriers", groups_json(crude.groups[carriers])},
                        {"share_at_end_percent", measure_json(crude.share_at_end)}};
    control["shadows"] = shadow_count;
    control["verdict"] = verdict_text(pooled.verdict);
    control["shadows_selected_for"] = shadows.selected_for;
    control["shadows_selected_against"] = shadows.selected_against;
    control["late_generation"] = late_generation;
    control["litters"] = totals.control.litters;
    control["followed_frames"] = totals.control.followed_frames;
    control["unfinished_litters"] = totals.control.unfinished_litters;
    figures["control"] = control;
    // The figures below need a finished contest, so without one their keys are absent altogether,
    // not zero or null. Whoever reads the figures has to allow for that.
    if (totals.finished() == 0) {
        return figures;
    }
    figures["contest_length_frames"] = distribution_json(totals.lengths);
    figures["births_per_contest"] = distribution_json(totals.births);
    figures["deaths_per_contest"] = distribution_json(totals.deaths);
    figures["contests_with_a_survivor"] = share_json(totals.survivors, totals.finished());
    figures["founder_survivors"] = totals.founder_survivors;
    Json by_founder = Json::array();
    // Shares of the survivors, not of the contests: the denominator differs from that of
    // contests_with_a_survivor above.
    for (std::int64_t count : totals.survivors_by_founder) {
        by_founder.push_back(share_json(count, totals.survivors));
    }
    figures["survivors_by_founder_slot"] = by_founder;
    // Contests can finish without a survivor, and the last entry of an empty histogram must not be
    // read.
    if (!totals.survivor_generations.empty()) {
        Json generations = distribution_json(totals.survivor_generations);
        // Relies on the histogram being sorted by value, so that its last entry is the highest
        // generation.
        generations["highest"] = totals.survivor_generations.rbegin()->first;
        figures["survivor_generation"] = generations;
    }
    Json descriptive = Json::array();
    for (int h = 0; h < trait_count; ++h) {
        Json shares;
        shares["trait"] = h;
        // Each group names its JSON key, the member of the totals that holds its carriers per
        // trait, and a function for the number they are a share of.
        for (const TraitShareGroup& group : trait_share_groups) {
            shares[group.json_name] = share_json((totals.*group.carriers)[h], group.of(totals));
        }
        descriptive.push_back(shares);
    }
    figures["survivors_of_finished_contests_descriptive"] = descriptive;
    return figures;
}

// A whole number as JSON's integers hold it, or as a string of decimal digits beyond 64 bits.
Json wide_json(WideSum value) {
    // Both limits are included: 9223372036854775807 is still written as a number, one more becomes
    // the string "9223372036854775808".
    if (value >= std::numeric_limits<std::int64_t>::min() &&
        value <= std::numeric_limits<std::int64_t>::max()) {
        return static_cast<std::int64_t>(value);
    }
    // The digits are taken from the value with its sign, since negating the lowest WideSum would
    // overflow. The remainder of a negative number is not positive: -57 gives -7, written as '7',
    // and leaves -5 for the next round. Zero has returned above, so there is at least one digit.
    const bool negative = value < 0;
    std::string digits;
    for (; value != 0; value /= 10) {
        const auto digit = static_cast<int>(value % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    }
    return (negative ? "-" : "") + digits;
}

// A run's a*a, a*b and b*b, summed over runs.
Json ratio_json(const RatioSums& sums) {
    return Json::array({wide_json(sums.aa), wide_json(sums.ab), wide_json(sums.bb)});
}

// The sums are told apart by position alone. The reader for PooledRatio lists its fields in this
// same order, nine for a trait and five for the pool; a swap on one side would load without
// complaint into the wrong sums.
Json pooled_json(const PooledRatio& ratio) {
    Json traits = Json::array();
    for (const PooledRatio::Sums& t : ratio.traits) {
        traits.push_back({wide_json(t.a), wide_json(t.b), wide_json(t.aa), wide_json(t.ab),
                          wide_json(t.bb), wide_json(t.a_pa), wide_json(t.a_pb), wide_json(t.b_pa),
                          wide_json(t.b_pb)});
    }
    const PooledRatio::PoolSums& p = ratio.pool;
    return {{"traits", traits},
            {"pool",
             {wide_json(p.a), wide_json(p.b), wide_json(p.aa), wide_json(p.ab), wide_json(p.bb)}}};
}

// Walks the same field tables as the reader for GroupTotals, so a field added to a table is both
// written and read, and files that lack it are then refused.
Json group_json(const GroupTotals& g) {
    Json json;
    for (const auto& field : group_count_fields) {
        json[field.name] = g.*field.member;
    }
    for (const auto& field : group_ratio_fields) {
        json[field.name] = ratio_json(g.*field.member);
    }
    return json;
}

// One total of study_total_fields as summary.json holds it.
Json total_json(std::int64_t count) {
    return count;
}

// for_each_total hands over every field whatever its type, and overloading picks the form. A total
// of a new type needs a total_json here and a read that takes the same form back.
template <std::size_t n> Json total_json(const std::array<std::int64_t, n>& counts) {
    return counts;
}

Json total_json(const Histogram& histogram) {
    return histogram_json(histogram);
}

// An array per trait, and in it one object per group, both in index order; the reader insists on
// exactly trait_count rows of group_count groups.
Json total_json(const SelectionTotals& selection) {
    Json traits = Json::array();
    for (const TraitGroups& groups : selection) {
        Json row = Json::array();
        for (const GroupTotals& group : groups) {
            row.push_back(group_json(group));
        }
        traits.push_back(row);
    }
    return traits;
}

// The littermate weights are WideSum and go through wide_json, as they may exceed 64 bits. The
// three crude groups must stand in the order of the group constants, because the reader fills them
// by index.
Json total_json(const ControlTotals& c) {
    Json weights = Json::array();
    for (WideSum weight : c.littermate_weight) {
        weights.push_back(wide_json(weight));
    }
    return {{"runs", c.runs},
            {"deaths", pooled_json(c.deaths)},
            {"children", pooled_json(c.children)},
            {"littermates", pooled_json(c.littermates)},
            {"littermate_weight", weights},
            {"pool_littermate_weight", wide_json(c.pool_littermate_weight)},
            {"late_births", pooled_json(c.late_births)},
            {"living_at_end", pooled_json(c.living_at_end)},
            {"crude",
             {group_json(c.crude[non_carriers]), group_json(c.crude[carriers]),
              group_json(c.crude[founders])}},
            {"litters", c.litters},
            {"followed_frames", c.followed_frames},
            {"unfinished_litters", c.unfinished_litters}};
}

Json living_json(const std::vector<LivingTotals>& bins) {
    Json rows = Json::array();
    for (const LivingTotals& bin : bins) {
        // The braces make an array of one element, not a number, so the carriers can be appended.
        // With a population of 40 a row reads [40, carriers of trait 0, carriers of trait 1, ...].
        Json row = {bin.population};
        for (std::int64_t carriers_of_trait : bin.carriers) {
            row.push_back(carriers_of_trait);
        }
        rows.push_back(row);
    }
    return rows;
}

// Holds the sums themselves, not what is derived from them, so that a record read back can be
// worked with further. The chart data shares this object with the totals, so its keys must not
// collide with a total's name.
Json totals_json(const StudyRecord& record) {
    Json json;
    for_each_total(
        [&](const auto& field) { json[field.name] = total_json(record.totals.*field.member); });
    json["bin_frames"] = record.charts.bin_frames;
    json["first_seed_living"] = living_json(record.charts.first_seed_living);
    json["first_seed_contest_starts"] = record.charts.first_seed_contest_starts;
    json["all_living"] = living_json(record.charts.all_living);
    return json;
}

// A member, or null when the object lacks it or is no object: reading it then fails.
const Json& lab_field(const Json& json, const char* name) {
    // Static, because a reference to it is returned. A member that is found is returned as a
    // reference into `json`, so the result must not outlive the object passed in.
    static const Json missing;
    if (!json.is_object()) {
        return missing;
    }
    const auto found = json.find(name);
    return found != json.end() ? *found : missing;
}

// Readers that leave the record unchanged and say false on anything unexpected.
bool read(const Json& json, std::int64_t& value) {
    // A number beyond 64 signed bits would come back as another one.
    if (!json.is_number_integer() ||
        (json.is_number_unsigned() &&
         json.get<std::uint64_t>() >
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        return false;
    }
    value = json.get<std::int64_t>();
    return true;
}

// What wide_json wrote.
bool read(const Json& json, WideSum& value) {
    // The plain number is tried first, the string of digits only when that fails.
    std::int64_t small = 0;
    if (read(json, small)) {
        value = small;
        return true;
    }
    if (!json.is_string()) {
        return false;
    }
    const std::string& text = json.get_ref<const std::string&>();
    // Neither an empty string nor a lone "-" has a digit, and both are refused by the length check
    // below.
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    // 38 digits always fit in 127 bits.
    if (text.size() == first || text.size() - first > 38) {
        return false;
    }
    WideSum parsed = 0;
    for (std::size_t index = first; index < text.size(); ++index) {
        if (text[index] < '0' || text[index] > '9') {
            return false;
        }
        // For "-120" this goes 1, 12, 120, and the sign is applied at the end.
        parsed = parsed * 10 + (text[index] - '0');
    }
    value = negative ? -parsed : parsed;
    return true;
}

// Elements before a bad one are already stored when this says false, so the values are of use only
// after true.
template <std::size_t n> bool read(const Json& json, std::array<std::int64_t, n>& values) {
    if (!json.is_array() || json.size() != n) {
        return false;
    }
    for (std::size_t index = 0; index < n; ++index) {
        if (!read(json[index], values[index])) {
            return false;
        }
    }
    return true;
}

bool read(const Json& json, Histogram& histogram) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& pair : json) {
        std::array<std::int64_t, 2> entry{};
        if (!read(pair, entry)) {
            return false;
        }
        // Adds to what is there: [[3,2],[3,1]] ends up as value 3 three times, and a histogram
        // that was not empty keeps its old counts as well.
        histogram[entry[0]] += entry[1];
    }
    return true;
}

// Appends, so the vector should come in empty.
bool read(const Json& json, std::vector<std::int64_t>& values) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& item : json) {
        std::int64_t value = 0;
        if (!read(item, value)) {
            return false;
        }
        values.push_back(value);
    }
    return true;
}

bool read(const Json& json, std::vector<LivingTotals>& bins) {
    if (!json.is_array()) {
        return false;
    }
    for (const Json& row : json) {
        // The row as living_json wrote it, population first, then one count per trait; a row of
        // any other length is refused.
        std::array<std::int64_t, 1 + trait_count> fields{};
        if (!read(row, fields)) {
            return false;
        }
        LivingTotals bin;
        bin.population = fields[0];
        for (int h = 0; h < trait_count; ++h) {
            bin.carriers[h] = fields[1 + h];
        }
        bins.push_back(bin);
    }
    return true;
}

// What ratio_json wrote.
bool read(const Json& json, RatioSums& sums) {
    return json.is_array() && json.size() == 3 && read(json[0], sums.aa) &&
           read(json[1], sums.ab) && read(json[2], sums.bb);
}

bool read(const Json& json, GroupTotals& g) {
    if (!json.is_object()) {
        return false;
    }
    for (const auto& field : group_count_fields) {
        // A field missing from the object comes back from lab_field as null, which no reader for
        // numbers accepts, so it is refused like a wrong value.
        if (!read(lab_field(json, field.name), g.*field.member)) {
            return false;
        }
    }
    for (const auto& field : group_ratio_fields) {
        if (!read(lab_field(json, field.name), g.*field.member)) {
            return false;
        }
    }
    return true;
}

bool read(const Json& json, SelectionTotals& selection) {
    // The sizes are checked before any indexing, as operator[] on a const Json does no range check
    // of its own.
    if (!json.is_array() || json.size() != trait_count) {
        return false;
    }
    for (int h = 0; h < trait_count; ++h) {
        const Json& groups = json[static_cast<std::size_t>(h)];
        if (!groups.is_array() || groups.size() != group_count) {
            return false;
        }
        for (int group = 0; group < group_count; ++group) {
            if (!read(groups[static_cast<std::size_t>(group)], selection[h][group])) {
                return false;
            }
        }
    }
    return true;
}

// A list of whole numbers, each into its place.
bool read_wide(const Json& json, std::initializer_list<WideSum*> fields) {
    // The lengths must match exactly, so a list with a sum too many or too few is refused before
    // anything is stored.
    if (!json.is_array() || json.size() != fields.size()) {
        return false;
    }
    std::size_t index = 0;
    for (WideSum* field : fields) {
        if (!read(json[index++], *field)) {
            return false;
        }
    }
    return true;
}

// ManifestReader recognises an entry by this very nesting, manifest, then files, then an object in
// the array. Another layout here needs a change in its in_entry too.
Json manifest_json(const std::vector<ManifestEntry>& manifest) {
    Json files = Json::array();
    for (const ManifestEntry& entry : manifest) {
        Json file;
        file["name"] = entry.name;
        file["size"] = entry.digest.size;
        file["sha256"] = entry.digest.sha256;
        files.push_back(file);
    }
    Json json;
    json["files"] = files;
    return json;
}

bool read(const Json& json, std::vector<ManifestEntry>& manifest) {
    const Json& files = lab_field(json, "files");
    if (!files.is_array()) {
        return false;
    }
    for (const Json& file : files) {
        // Filled apart and appended once all three members are there, so no half-read entry gets
        // into the manifest. Other members of the object are ignored.
        ManifestEntry entry;
        const Json& name = lab_field(file, "name");
        const Json& sha256 = lab_field(file, "sha256");
        if (!name.is_string() || !sha256.is_string() ||
            !read(lab_field(file, "size"), entry.digest.size)) {
            return false;
        }
        entry.name = name.get<std::string>();
        entry.digest.sha256 = sha256.get<std::string>();
        manifest.push_back(entry);
    }
    return true;
}

bool read(const Json& json, PooledRatio& ratio) {
    const Json& traits = lab_field(json, "traits");
    // The number of traits has to equal this program's; totals gathered with more or fewer cannot
    // be loaded.
    if (!traits.is_array() || traits.size() != ratio.traits.size()) {
        return false;
    }
    for (std::size_t t = 0; t < ratio.traits.size(); ++t) {
        PooledRatio::Sums& s = ratio.traits[t];
        if (!read_wide(traits[t],
                       {&s.a, &s.b, &s.aa, &s.ab, &s.bb, &s.a_pa, &s.a_pb, &s.b_pa, &s.b_pb})) {
            return false;
        }
    }
    PooledRatio::PoolSums& p = ratio.pool;
    return read_wide(lab_field(json, "pool"), {&p.a, &p.b, &p.aa, &p.ab, &p.bb});
}

bool read(const Json& json, ControlTotals& c) {
    const Json& weights = lab_field(json, "littermate_weight");
    if (!weights.is_array() || weights.size() != c.littermate_weight.size()) {
        return false;
    }
    for (std::size_t t = 0; t < c.littermate_weight.size(); ++t) {
        if (!read(weights[t], c.littermate_weight[t])) {
            return false;
        }
    }
    const Json& crude = lab_field(json, "crude");
    if (!crude.is_array() || crude.size() != group_count) {
        return false;
    }
    // By index, in the order in which total_json lists the crude groups.
    for (int group = 0; group < group_count; ++group) {
        if (!read(crude[group], c.crude[static_cast<std::size_t>(group)])) {
            return false;
        }
    }
    // Looked up by name, so their order in the file does not matter; the first one missing or
    // malformed ends the chain.
    return read(lab_field(json, "runs"), c.runs) && read(lab_field(json, "deaths"), c.deaths) &&
           read(lab_field(json, "children"), c.children) &&
           read(lab_field(json, "littermates"), c.littermates) &&
           read(lab_field(json, "pool_littermate_weight"), c.pool_littermate_weight) &&
           read(lab_field(json, "late_births"), c.late_births) &&
           read(lab_field(json, "living_at_end"), c.living_at_end) &&
           read(lab_field(json, "litters"), c.litters) &&
           read(lab_field(json, "followed_frames"), c.followed_frames) &&
           read(lab_field(json, "unfinished_litters"), c.unfinished_litters);
}

} // namespace

const char* program_version() {
    return ORGANISMS_VERSION;
}

// Members keep the order in which they are added here, as Json is the ordered kind. The figures
// are computed anew from the totals on every call.
std::string summary_json(const StudyRecord& record) {
    const StudyTotals& t = record.totals;
    Json json;
    json["format"] = format_name;
    json["format_version"] = format_version;
    // The record's version, not program_version(): a record read by read_summary_json carries the
    // version that its file named.
    json["program_version"] = record.version;
    // "runs" must equal last_seed - first_seed + 1 for the file to be read again, both ends
    // counted: seeds 10 to 19 are 10 runs.
    json["parameters"] = {{"first_seed", t.first_seed},
                          {"last_seed", t.last_seed},
                          {"runs", t.seeds},
                          {"frames", t.frames},
                          {"plots", record.plots},
                          {"frames_table", record.frames_table}};
    // Only a variant's study names its rules, the program's own as they were.
    if (t.variant != faithful_rules) {
        // An object from the start: left empty it is written as {}, where a default Json would be
        // null, which the reader takes for no rules given.
        Json named = Json::object();
        for (const variant::Rule& rule : variant::rule_table()) {
            // Only the rules that differ are named. read_summary_json starts from faithful_rules
            // and sets these on top, so the rest come back unchanged.
            if (variant::rule_value(rule, t.variant) != variant::rule_value(rule, faithful_rules)) {
                named[rule.name] = variant::rule_value(rule, t.variant);
            }
        }
        json["parameters"]["rules"] = named;
    }
    json["figures"] = figures_json(t);
    json["totals"] = totals_json(record);
    json["manifest"] = manifest_json(record.manifest);
    return json.dump(2) + "\n";
}

namespace {

// Picks the format and the manifest out of summary.json as it is read, keeping nothing else:
// a long study's totals would take megabytes.
class ManifestReader final : public nlohmann::json_sax<Json> {
  public:
    // Entries go straight into the caller's vector, which must outlive the reader. Each handler
    // below returns true to go on; false ends the parse.
    explicit ManifestReader(std::vector<ManifestEntry>& manifest) : manifest_(manifest) {}
    bool format_is_ours() const { return format_is_ours_; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override {
        // Nested values cannot be mistaken for an entry's size, because in_entry holds only
        // directly inside the entry's own braces.
        if (in_entry() && key_ == "size") {
            manifest_.back().digest.size = value;
            sizes_ += 1;
        }
        return true;
    }
    // The parser reports whole numbers without a minus sign here, so an ordinary size arrives this
    // way and is passed on. One beyond 64 signed bits ends the parse wherever in the file it
    // stands; the larger sums of the totals are strings and do not come here.
    bool number_unsigned(number_unsigned_t value) override {
        return value <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()) &&
               number_integer(static_cast<number_integer_t>(value));
    }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override {
        // A depth of one is the outermost object, so a "format" further inside has no effect.
        if (frames_.size() == 1 && key_ == "format") {
            format_is_ours_ = value == format_name;
        } else if (in_entry() && key_ == "name") {
            manifest_.back().name = value;
        } else if (in_entry() && key_ == "sha256") {
            manifest_.back().digest.sha256 = value;
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        // Has to come before in_entry(), which looks at the object just opened. The entry is added
        // at its opening brace, so its members can fill it in whatever order they come.
        enter(false);
        if (in_entry()) {
            manifest_.emplace_back();
        }
        return true;
    }
    bool key(string_t& value) override {
        // Remembered for the value that follows, or for the array or object it opens, which
        // enter() records under this name.
        key_ = value;
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        enter(true);
        return true;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Malformed text thus makes sax_parse return false; no exception is thrown.
        return false;
    }
    // Every entry had its size.
    bool complete() const { return sizes_ == manifest_.size(); }

  private:
    // One array or object still open. The frames together are the path from the outermost object
    // to the place being read.
    struct Frame {
        bool array = false;
        std::string entered_by; // the key, or "[]" for an element of an array
    };
    void enter(bool array) {
        // An element of an array has no key of its own, and key_ would still hold the last one
        // read before it, hence the "[]".
        const bool in_array = !frames_.empty() && frames_.back().array;
        frames_.push_back({array, in_array ? "[]" : key_});
    }
    // Directly inside manifest.files[i].
    bool in_entry() const {
        // Inside the first entry the frames are the outermost object, the object "manifest", the
        // array "files" and the object "[]", four in all. Any other depth or name on the way is
        // not an entry.
        return frames_.size() == 4 && frames_[1].entered_by == "manifest" &&
               frames_[2].entered_by == "files" && frames_[2].array && !frames_[3].array;
    }

    std::vector<ManifestEntry>& manifest_;
    std::vector<Frame> frames_;
    std::string key_;
    bool format_is_ours_ = false;
    std::size_t sizes_ = 0;
};

} // namespace

// Lists the files named in the summary.json at `path`. The vector must come in empty, since
// complete() compares its size with the number of sizes read, and it is of use only after true: a
// parse that fails midway leaves the entries read so far.
bool read_manifest(const std::string& path, std::vector<ManifestEntry>& manifest) {
    // Read through stdio's small buffer: a copy of the whole file, freed again, would make
    // malloc keep the study's later blocks of that size instead of handing them back.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    ManifestReader reader(manifest);
    // The parse has to come first, as the other two conditions are set by its events. It runs to
    // the end of the file, since the manifest is written last.
    const bool read =
        Json::sax_parse(file, &reader) && reader.format_is_ours() && reader.complete();
    std::fclose(file);
    return read;
}

// Empty string on success, else a phrase saying what is wrong with the file. Parts read before the
// failure stay in `record`, so it should be fresh for each call and dropped after an error.
std::string read_summary_json(const std::string& text, StudyRecord& record) {
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // catches.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return "not JSON";
    }
    // A missing member is null, which equals neither constant, so other JSON files are turned away
    // here too.
    if (lab_field(json, "format") != Json(format_name) ||
        lab_field(json, "format_version") != Json(format_version)) {
        return "not a study's summary of this version";
    }
    const Json& parameters = lab_field(json, "parameters");
    const Json& totals = lab_field(json, "totals");
    // The types are settled here because get<std::string>() further down would throw on anything
    // but a string.
    if (!parameters.is_object() || !totals.is_object() ||
        !lab_field(json, "program_version").is_string()) {
        return "incomplete";
    }
    StudyTotals& t = record.totals;
    std::int64_t first = 0;
    std::int64_t last = 0;
    // Everything is checked before it is converted. The limit of 65535 keeps both seeds within 16
    // bits: 70000 would otherwise turn into 4464 in the cast below. The two flags must be
    // booleans, or get<bool>() would throw.
    bool complete = read(lab_field(parameters, "first_seed"), first) &&
                    read(lab_field(parameters, "last_seed"), last) &&
                    read(lab_field(parameters, "runs"), t.seeds) &&
                    read(lab_field(parameters, "frames"), t.frames) &&
                    lab_field(parameters, "plots").is_boolean() &&
                    lab_field(parameters, "frames_table").is_boolean() && first >= 0 &&
                    first <= last && last <= 65535 && t.seeds == last - first + 1;
    if (!complete) {
        return "its parameters are incomplete";
    }
    // Set even when the file names no rules, so the variant never keeps what the record held
    // before.
    t.variant = faithful_rules;
    if (const Json& named = lab_field(parameters, "rules"); !named.is_null()) {
        if (!named.is_object()) {
            return "its rules are not an object";
        }
        for (const auto& [name, value] : named.items()) {
            // set_rule takes the value as text, hence dump(), and answers with an empty string
            // when it accepts it. Fractions and strings do not get that far.
            const std::string problem = value.is_number_integer()
                                            ? variant::set_rule(t.variant, name, value.dump())
                                            : "rule " + name + " is not a whole number";
            if (!problem.empty()) {
                return "its rules: " + problem;
            }
        }
    }
    t.first_seed = static_cast<std::uint16_t>(first);
    t.last_seed = static_cast<std::uint16_t>(last);
    record.plots = lab_field(parameters, "plots").get<bool>();
    record.frames_table = lab_field(parameters, "frames_table").get<bool>();
    record.version = lab_field(json, "program_version").get<std::string>();
    // Visits the fields that totals_json wrote, the member's type choosing the reader. Once one
    // has failed, `complete` keeps the rest from being read.
    for_each_total([&](const auto& field) {
        complete = complete && read(lab_field(totals, field.name), t.*field.member);
    });
    complete = complete && read(lab_field(totals, "bin_frames"), record.charts.bin_frames) &&
               read(lab_field(totals, "first_seed_living"), record.charts.first_seed_living) &&
               read(lab_field(totals, "first_seed_contest_starts"),
                    record.charts.first_seed_contest_starts) &&
               read(lab_field(totals, "all_living"), record.charts.all_living);
    if (!complete) {
        return "its totals are incomplete";
    }
    if (!read(lab_field(json, "manifest"), record.manifest)) {
        return "it has no manifest of the folder's files";
    }
    // The totals object does not store these two with the chart data, so they are copied from the
    // parameters.
    record.charts.first_seed = t.first_seed;
    record.charts.frames = t.frames;
    return {};
}

} // namespace lab
