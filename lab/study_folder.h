#pragma once

#include "lab/output_file.h"
#include "lab/study_command.h"
#include "lab/study_plots.h"
#include "lab/study_summary.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace lab {

// The files of a study's folder, as study and merge write them.
struct StudyFiles {
    std::FILE* contests = nullptr;
    std::FILE* frames = nullptr;
    std::FILE* summary = nullptr;
    std::FILE* summary_json = nullptr;
    std::FILE* standard_output = nullptr;
    std::string frames_path;
};

// Creates the folder when missing; records what it created so that a failure can take it away.
std::string prepare_directory(const std::string& path, std::vector<std::filesystem::path>& made);
void remove_made(const std::vector<std::filesystem::path>& made);

// Opens the folder's files in the set, with the tables' headers written, and marks an earlier
// study's files that this one does not write again for removal. Empty string on success.
std::string open_study_outputs(const StudyOptions& options, OutputSet& outputs, StudyFiles& files);

// Writes summary.txt (and prints it), summary.json and, when asked, the charts. Empty string on
// success, else why not; charts not yet in the set stay in `pending`.
std::string write_study_summaries(const StudyOptions& options, const StudyTotals& totals,
                                  const ChartData& charts, const StudyFiles& files,
                                  OutputSet& outputs, std::vector<PendingChart>& pending);

void remove_charts(const std::vector<PendingChart>& charts);

} // namespace lab
