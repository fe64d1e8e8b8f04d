/*
 * Builds one HTML page that sums up a study seed by seed, with the numbers embedded as JSON.
 * Without a source folder, atlas() passes the work to study() with the explorer's address filled
 * in. With one, it reads summary.json for the seed range and contests.csv for the rows, adds each
 * contest to its seed's AtlasSeed, and puts the finished text into the page template. The reader
 * depends on rows grouped by seed in rising order. Nothing is created on disk until the source
 * folder has been read in full, and a failed or interrupted run hands the folders it made to
 * remove_made.
 */
#include "lab/atlas.h"

#include "lab/csv_tables.h"
#include "lab/output_file.h"
#include "lab/stop_on_signal.h"
#include "lab/study_folder.h"
#include "lab/study_json.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace lab {

// A const at namespace scope is local to its file by default, so extern is needed to reach a
// definition elsewhere. The text must hold the mark that atlas_html replaces.
extern const char* const atlas_page_template;

// Contests must come in order, as founder_slots grows by one character per survivor. Unfinished
// contests count towards births, deaths and population, but not towards the longest contest.
void AtlasSeed::add(const ContestRecord& contest) {
    ++contests;
    // The strict comparison keeps the first of equals: with 500, 700 and 700 frames the second
    // contest stays the longest.
    if (contest.finished && contest.frames > longest_frames) {
        longest_frames = contest.frames;
        longest_contest = contest.contest;
        longest_first_frame = contest.first_frame;
    }
    largest_population = std::max(largest_population, contest.peak_population);
    births += contest.births;
    deaths += contest.deaths;
    if (!contest.has_survivor) {
        return;
    }
    const OrganismTraits& survivor = contest.survivor;
    ++survivors;
    deepest_generation = std::max<std::int64_t>(deepest_generation, survivor.generation);
    for (int h = 0; h < trait_count; ++h) {
        survivors_with_trait[h] += survivor.trait[h] ? 1 : 0;
    }
    founder_survivors += survivor.founder ? 1 : 0;
    // One character per survivor, counted up from '0': slot 3 adds '3', but slot 12 adds '<'. The
    // string is therefore not just digits and has to be escaped when written.
    founder_slots += static_cast<char>('0' + survivor.founder_slot);
}

namespace {

// The page's column names, in the order of each row's values.
constexpr const char* atlas_columns =
    R"(["seed","contests","longest_frames","longest_contest","longest_first_frame",)"
    R"("largest_population","births","deaths","survivors",)"
    R"("deepest_generation","survivors_trait0","survivors_trait1","survivors_trait2",)"
    R"("survivors_trait3","founder_survivors","founder_slots"])";

// The longest 64-bit value, with its sign, takes 20 characters, so the conversion always fits.
// to_chars writes no closing zero, hence the append by range.
void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// A count, or null for "none".
void append_optional(std::string& out, std::int64_t value) {
    if (value < 0) {
        out += "null";
    } else {
        append_number(out, value);
    }
}

// A JSON string that may stand inside a script element: '<' and '>' are escaped too.
void append_json_string(std::string& out, std::string_view text) {
    // Bytes of 0x80 and above pass through unchanged, so UTF-8 text stays as it is.
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Writes sixteen values by position, so their order must match atlas_columns. The trait loop fills
// the four survivors_trait columns; another trait_count would shift the two columns after them.
void append_row(std::string& out, const AtlasSeed& seed) {
    out += '[';
    append_number(out, seed.seed);
    out += ',';
    append_number(out, seed.contests);
    out += ',';
    append_optional(out, seed.longest_frames);
    for (const std::int64_t value :
         {seed.longest_contest, seed.longest_first_frame, seed.largest_population, seed.births,
          seed.deaths, seed.survivors}) {
        out += ',';
        append_number(out, value);
    }
    out += ',';
    append_optional(out, seed.deepest_generation);
    for (const std::int64_t value : seed.survivors_with_trait) {
        out += ',';
        append_number(out, value);
    }
    out += ',';
    append_number(out, seed.founder_survivors);
    out += ',';
    append_json_string(out, seed.founder_slots);
    out += ']';
}

// The fields of one line of contests.csv, as the study wrote them.
std::vector<std::string_view> fields_of(std::string_view line) {
    // Empty fields are kept: "a,,b" gives three, and an empty line gives one. The views point into
    // the caller's line and are good only until it changes.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        // Without a further comma the length comes out far too large, and substr cuts it at the
        // end of the line.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The whole field must be one number: an empty field, "12x", "+5" or a value beyond 64 bits is
// refused.
bool read_number(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A contest back from its row; false when the row is not one this program writes.
bool read_contest(std::string_view line, std::int64_t& seed, ContestRecord& contest) {
    // Columns are read by position. Those from 8 on may be empty and then count as 0, and a filled
    // column 9 is what marks a survivor. On false the contest may already be partly filled, so the
    // caller must drop it.
    const std::vector<std::string_view> fields = fields_of(line);
    constexpr std::size_t column_count = 19;
    if (fields.size() != column_count) {
        return false;
    }
    std::int64_t value[column_count] = {};
    for (std::size_t i = 0; i < column_count; ++i) {
        // The survivor's columns are empty without one.
        if (!(i >= 8 && fields[i].empty()) && !read_number(fields[i], value[i])) {
            return false;
        }
    }
    seed = value[0];
    contest.contest = value[1];
    contest.first_frame = value[2];
    contest.frames = value[3];
    contest.finished = value[4] == 1;
    contest.births = value[5];
    contest.deaths = value[6];
    contest.peak_population = value[7];
    contest.has_survivor = !fields[9].empty();
    OrganismTraits& survivor = contest.survivor;
    survivor.size = static_cast<std::int16_t>(value[9]);
    survivor.color = static_cast<std::int16_t>(value[10]);
    for (int h = 0; h < trait_count; ++h) {
        survivor.trait[h] = value[11 + h] == 1;
    }
    survivor.founder = value[15] == 1;
    survivor.id = value[16];
    survivor.generation = static_cast<std::int32_t>(value[17]);
    survivor.founder_slot = static_cast<std::int16_t>(value[18]);
    // This range lets the caller narrow the seed to 16 bits without loss.
    return seed >= 0 && seed <= 65535;
}

// The rows of a study's folder, one per seed of its range. Empty string on success.
std::string read_study_folder(const std::string& dir, AtlasHeader& header,
                              std::vector<AtlasSeed>& seeds) {
    namespace fs = std::filesystem;
    // With an error code the test does not throw: a missing or unreadable path is simply not a
    // folder.
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
        return "--from " + dir + ": not a folder";
    }
    std::ifstream summary(fs::path(dir) / "summary.json", std::ios::binary);
    std::ostringstream text;
    text << summary.rdbuf();
    StudyRecord record;
    if (!summary || read_summary_json(text.str(), record) != "") {
        return "--from " + dir + ": not a study folder (no summary.json this program wrote)";
    }
    header.first_seed = static_cast<std::uint16_t>(record.totals.first_seed);
    header.last_seed = static_cast<std::uint16_t>(record.totals.last_seed);
    header.frames = record.totals.frames;
    std::ifstream contests(fs::path(dir) / "contests.csv", std::ios::binary);
    std::string line;
    // The header must match to the letter, since read_contest knows the columns only by position.
    if (!contests || !std::getline(contests, line) || line != contests_header) {
        return "--from " + dir + ": contests.csv is missing or has other columns";
    }
    const std::string damaged = "--from " + dir + ": contests.csv does not match its summary";
    // Wider than a seed, so that after seed 65535 it can reach 65536 instead of wrapping to 0.
    std::int64_t next_seed = header.first_seed;
    while (std::getline(contests, line)) {
        std::int64_t seed = 0;
        ContestRecord contest;
        if (!read_contest(line, seed, contest)) {
            return damaged + " (a row that is not the study's)";
        }
        // A row either opens the next seed or belongs to the one just opened. For seeds 6 to 8,
        // rows 6, 6, 7, 8 pass and leave next_seed at 9, while 6, 8 stops at the 8 because 7 was
        // due.
        if (seed == next_seed) {
            seeds.emplace_back().seed = static_cast<std::uint16_t>(seed);
            ++next_seed;
        } else if (seeds.empty() || seed != seeds.back().seed) {
            return damaged + " (seed " + std::to_string(seed) + " out of order)";
        }
        seeds.back().add(contest);
    }
    // The loop also ends on a read error, which only bad() tells apart from the end of the file.
    // Rows past the last seed fail here too, as next_seed has then gone too far.
    if (contests.bad() || next_seed != std::int64_t{header.last_seed} + 1) {
        return damaged + " (seeds missing)";
    }
    return {};
}

// Percent-escapes what a file: address may not hold as it stands.
std::string file_address(const std::filesystem::path& path) {
    // Works byte by byte: a space becomes %20 and a two-byte UTF-8 letter becomes two escapes. The
    // slash stays, so an absolute path gives an address starting with three slashes.
    static constexpr std::string_view plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/";
    std::string address = "file://";
    for (const char c : path.string()) {
        if (plain.find(c) != std::string_view::npos) {
            address += c;
        } else {
            char escape[4];
            // Without the cast a byte above 127 could be a negative char and print as eight hex
            // digits, of which the buffer would keep only the first two.
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            address += escape;
        }
    }
    return address;
}

} // namespace

std::string atlas_html(const AtlasHeader& header, const std::vector<AtlasSeed>& seeds) {
    std::string data = R"({"format":"organisms-atlas","version":)";
    append_json_string(data, program_version());
    data += R"(,"first_seed":)";
    append_number(data, header.first_seed);
    data += R"(,"last_seed":)";
    append_number(data, header.last_seed);
    data += R"(,"frames":)";
    append_number(data, header.frames);
    data += R"(,"explorer":)";
    append_json_string(data, header.explorer);
    data += R"(,"columns":)";
    data += atlas_columns;
    data += R"(,"rows":[)";
    // Each row goes on its own line, with the comma before every row but the first; no seeds at
    // all still gives a valid empty list.
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        data += i == 0 ? "\n" : ",\n";
        append_row(data, seeds[i]);
    }
    data += "]}";
    std::string page = atlas_page_template;
    constexpr std::string_view mark = "{{atlas-data}}";
    // Replaces the first mark only. If the template had none, find would return npos and replace
    // would throw std::out_of_range.
    page.replace(page.find(mark), mark.size(), data);
    return page;
}

// Works from the running program's own path: /usr/bin/name leads to
// /usr/share/organisms/web/explorer.html. If the link can't be read or no such file exists, the
// result is a bare relative name.
std::string default_explorer_address() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed =
            program.parent_path().parent_path() / "share/organisms/web/explorer.html";
        if (fs::is_regular_file(installed, error)) {
            return file_address(installed.lexically_normal());
        }
    }
    return "explorer.html";
}

CommandOutcome atlas(const AtlasOptions& options) {
    if (options.study.out_dir.empty()) {
        return {CommandStatus::bad_usage, "--out: the output folder's name is empty"};
    }
    const std::string explorer =
        options.explorer.empty() ? default_explorer_address() : options.explorer;
    if (options.from_dir.empty()) {
        // The options are const, so the address goes into a copy.
        StudyOptions study_options = options.study;
        study_options.atlas_explorer = explorer;
        return study(study_options);
    }
    AtlasHeader header;
    header.explorer = explorer;
    std::vector<AtlasSeed> seeds;
    if (std::string problem = read_study_folder(options.from_dir, header, seeds);
        !problem.empty()) {
        return {CommandStatus::bad_usage, problem};
    }
    // Stands before the first folder is made and lives to the end of the function, so the clean-up
    // is covered as well.
    const StopOnSignal stop_on_signal;
    std::vector<std::filesystem::path> made;
    // The status starts as failed and an empty message means that all is well so far. Later steps
    // therefore only set a message to report a failure, and success leaves through the last
    // return.
    CommandOutcome outcome{CommandStatus::failed, prepare_directory(options.study.out_dir, made)};
    if (outcome.message.empty()) {
        OutputSet outputs;
        outputs.wait_for_folders(options.study.wait);
        std::FILE* page = nullptr;
        outcome.message = outputs.open(
            (std::filesystem::path(options.study.out_dir) / "atlas.html").string(), page);
        if (outcome.message.empty()) {
            std::fputs(atlas_html(header, seeds).c_str(), page);
            // A stop seen here leaves before commit. One that arrives during commit counts as
            // interrupted only if commit also reports a problem; a commit that succeeded stands.
            if (StopOnSignal::requested()) {
                outcome = {CommandStatus::interrupted, StopOnSignal::message()};
            } else if (outcome.message = outputs.commit();
                       !outcome.message.empty() && StopOnSignal::requested()) {
                outcome.status = CommandStatus::interrupted; // taken back in the put-in-place
            }
        }
    } // the set drops its temporary file before its folder may go
    if (outcome.status == CommandStatus::interrupted || !outcome.message.empty()) {
        remove_made(made);
        return outcome;
    }
    return {};
}

} // namespace lab
