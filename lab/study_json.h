#pragma once

#include "lab/file_digest.h"
#include "lab/study_plots.h"
#include "lab/study_summary.h"

#include <string>
#include <vector>

namespace lab {

struct ManifestEntry {
    std::string name; // in the folder
    FileDigest digest;
};

// What a study folder's summary.json holds: how the study was asked for, and the totals and
// chart data behind every figure, so that the folders of adjoining seed ranges can be merged.
struct StudyRecord {
    StudyTotals totals;
    ChartData charts; // its `totals` is left null
    bool plots = false;
    bool frames_table = false;
    std::string version;
    // Every other file of the folder, as it was written.
    std::vector<ManifestEntry> manifest;
};

// The program's version, as summary.json names it.
const char* program_version();

// The text of summary.json: the parameters, every figure of summary.txt, and the totals.
std::string summary_json(const StudyRecord& record);

// Reads what summary_json wrote. Empty string on success, else what is wrong with it.
std::string read_summary_json(const std::string& text, StudyRecord& record);

// Reads only the manifest of the summary.json at `path`; false when there is none to be read.
bool read_manifest(const std::string& path, std::vector<ManifestEntry>& manifest);

} // namespace lab
