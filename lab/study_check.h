#pragma once

#include "lab/study_json.h"

#include <string>

namespace lab {

// Reads the study folder `dir` for merge, trusting nothing in it: summary.json must be what this
// program writes for its own totals, every file its manifest lists must be there unchanged,
// every row of the tables must parse and lie within its documented range, and the rows must add
// up to the totals. Empty string on success, else one line naming the folder, the file and,
// where it is one, the line.
std::string read_study_folder(const std::string& dir, StudyRecord& record);

} // namespace lab
