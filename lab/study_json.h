#pragma once

#include "lab/study_plots.h"
#include "lab/study_summary.h"

#include <string>

namespace lab {

// What a study folder's summary.json holds: how the study was asked for, and the totals and
// chart data behind every figure, so that the folders of adjoining seed ranges can be merged.
struct StudyRecord {
    StudyTotals totals;
    ChartData charts; // its `totals` is left null
    bool plots = false;
    bool frames_table = false;
    std::string version;
};

// The program's version, as summary.json names it.
const char* program_version();

// The text of summary.json: the parameters, every figure of summary.txt, and the totals.
std::string summary_json(const StudyRecord& record);

// Reads what summary_json wrote. Empty string on success, else what is wrong with it.
std::string read_summary_json(const std::string& text, StudyRecord& record);

} // namespace lab
