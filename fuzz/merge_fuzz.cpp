// merge's reader against damaged shard folders: two small studies are made once, and each input
// replaces one file of the second with its own bytes (the first byte says which file and whether
// the manifest is then made to fit, so that the rows are checked and not only the digests).
// Whatever the bytes, a merge that succeeds must leave totals that its own rows add up to.
#include "lab/csv_tables.h"
#include "lab/file_digest.h"
#include "lab/merge_command.h"
#include "lab/study_command.h"
#include "lab/study_json.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* replaceable[] = {"contests.csv", "frames.csv", "summary.json", "summary.txt"};
// Seed 7 finishes a contest with a survivor in 24 frames: the rows have a survivor to count.
constexpr std::int64_t frames = 100;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "merge fuzz: %s\n", what.c_str());
    std::abort();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

struct Folders {
    fs::path root, low, good, high, out;
};

const Folders& folders() {
    static const Folders made = [] {
        Folders f;
        // libFuzzer ends without running exit handlers: whoever runs it removes this folder
        // (fuzz/run-short gives it a TMPDIR of its own, in memory, as the lab syncs what it puts
        // in place and a disk would make every input slow).
        const char* scratch = std::getenv("TMPDIR");
        std::string pattern =
            std::string(scratch != nullptr ? scratch : "/tmp") + "/organisms-merge-fuzz.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("no scratch folder in " + pattern);
        }
        f.root = pattern;
        f.low = f.root / "low";
        f.good = f.root / "good";
        f.high = f.root / "high";
        f.out = f.root / "out";
        // The summaries are printed as well; a fuzz run needs none of them.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            fail("no /dev/null");
        }
        for (const auto& [dir, first, last] : {std::tuple{f.low, 6, 6}, {f.good, 7, 8}}) {
            lab::StudyOptions options;
            options.first_seed = static_cast<std::uint16_t>(first);
            options.last_seed = static_cast<std::uint16_t>(last);
            options.frames = frames;
            options.frames_table = true;
            options.out_dir = dir.string();
            if (lab::study(options).status != lab::CommandStatus::done) {
                fail("the studies to damage could not be made");
            }
        }
        return f;
    }();
    return made;
}

std::string read_file(const fs::path& path) {
    std::string text;
    lab::read_text_file(path.string(), text);
    return text;
}

// The manifest of `dir` made to fit its files as they are, where its summary.json still reads.
void refit_manifest(const fs::path& dir) {
    lab::StudyRecord record;
    if (!lab::read_summary_json(read_file(dir / "summary.json"), record).empty()) {
        return;
    }
    for (lab::ManifestEntry& entry : record.manifest) {
        std::string reason;
        lab::digest_of_file((dir / entry.name).string(), entry.digest, reason);
    }
    write_file(dir / "summary.json", lab::summary_json(record));
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// The merged folder's contests, added up again from its rows.
lab::StudyTotals totals_of_rows(const fs::path& dir, std::int64_t& rows) {
    lab::StudyTotals totals;
    std::istringstream table(read_file(dir / "contests.csv"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        const std::vector<std::string> f = split(line);
        if (f.size() != 15 + trait_count) {
            fail("a merged row of " + std::to_string(f.size()) + " fields: " + line);
        }
        lab::ContestRecord c;
        c.frames = std::stoll(f[3]);
        c.finished = f[4] == "1";
        c.births = std::stoll(f[5]);
        c.deaths = std::stoll(f[6]);
        c.has_survivor = f[8] == "1";
        if (c.has_survivor) {
            for (int h = 0; h < trait_count; ++h) {
                c.survivor.trait[h] = f[11 + static_cast<std::size_t>(h)] == "1";
            }
            c.survivor.founder = f[11 + trait_count] == "1";
            c.survivor.generation = std::stoi(f[13 + trait_count]);
            c.survivor.founder_slot = static_cast<std::int16_t>(std::stoi(f[14 + trait_count]));
        }
        totals.add(c);
        ++rows;
    }
    return totals;
}

void check_merged(const Folders& f) {
    lab::StudyRecord merged;
    if (std::string problem = lab::read_summary_json(read_file(f.out / "summary.json"), merged);
        !problem.empty()) {
        fail("a merged summary.json that does not read back: " + problem);
    }
    std::int64_t rows = 0;
    lab::StudyTotals added = totals_of_rows(f.out, rows);
    const lab::StudyTotals& t = merged.totals;
    added.first_seed = t.first_seed;
    added.last_seed = t.last_seed;
    added.frames = t.frames;
    added.seeds = t.seeds;
    added.variant = t.variant;
    added.children_with_trait = t.children_with_trait; // no column holds these
    lab::for_each_total([&](const auto& field) {       // nor what runs add as a whole
        if (field.counted == lab::Counted::runs) {
            added.*field.member = t.*field.member;
        }
    });
    if (!(added == t) || t.first_seed != 6 || t.last_seed != 8 || t.frames != frames) {
        fail("status 0, but the merged totals are not those of its rows");
    }
    std::istringstream frame_rows(read_file(f.out / "frames.csv"));
    std::int64_t lines = 0;
    for (std::string line; std::getline(frame_rows, line);) {
        ++lines;
    }
    if (lines != 1 + 3 * frames) {
        fail("status 0, but frames.csv has " + std::to_string(lines) + " lines");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Folders& f = folders();
    if (size < 1) {
        return 0;
    }
    const std::size_t which = data[0] % std::size(replaceable);
    const bool refit = (data[0] & 0x80) != 0;
    std::error_code error;
    fs::remove_all(f.high, error);
    fs::remove_all(f.out, error);
    fs::copy(f.good, f.high, error);
    write_file(f.high / replaceable[which],
               std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (refit) {
        refit_manifest(f.high);
    }
    lab::MergeOptions options;
    options.dirs = {f.low.string(), f.high.string()};
    options.out_dir = f.out.string();
    if (lab::merge(options).status == lab::CommandStatus::done) {
        check_merged(f);
    }
    return 0;
}
