#pragma once

#include "lab/file_digest.h"
#include "lab/output_file.h"
#include "lab/study_command.h"
#include "lab/study_plots.h"
#include "lab/study_summary.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// Creates the folder when missing; records what it created so that a failure can take it away.
std::string prepare_directory(const std::string& path, std::vector<std::filesystem::path>& made);
// Takes away the folders prepare_directory created, innermost first, if they are empty.
void remove_made(const std::vector<std::filesystem::path>& made);

// The files of a study's folder, as study and merge write them. The tables are written through
// their digests, for the manifest.
struct StudyFiles {
    std::FILE* contests = nullptr;
    std::FILE* frames = nullptr;
    std::unique_ptr<DigestingStream> contests_digest;
    std::unique_ptr<DigestingStream> frames_digest;
    std::FILE* summary = nullptr;
    std::FILE* summary_json = nullptr;
    std::FILE* standard_output = nullptr;
    std::FILE* atlas = nullptr;
    FileDigest atlas_digest; // of what was written to `atlas`
    std::string frames_path;
};

// The files a study with these outputs writes beside summary.json, in its manifest's order.
std::vector<std::string> manifest_file_names(bool frames_table, bool plots, bool atlas);

// Writes summary.txt (and prints it), summary.json and, when asked, the charts. Empty string on
// success, else why not; charts not yet in the set stay in `pending`.
std::string write_study_summaries(const StudyOptions& options, const StudyTotals& totals,
                                  const ChartData& charts, const StudyFiles& files,
                                  OutputSet& outputs, std::vector<PendingChart>& pending);

// A study's folder written all or nothing, as study and merge write it: what has been begun is
// kept here so that a failure or a signal takes all of it back, the folders it created too.
class StudyFolder {
  public:
    StudyFolder() { outputs_.emplace(); }

    // Creates the folder when missing and opens its files. Empty string on success.
    std::string open(const StudyOptions& options);
    OutputSet& outputs() { return *outputs_; }
    // Takes back all that was begun, and says why.
    CommandOutcome give_up(const CommandOutcome& outcome);
    // Why the study stopped early: `error` if any, else a failed write (a full disk, a pipe
    // whose reader went) even when it came with SIGPIPE, else the signal.
    CommandOutcome stopped(const std::string& error) const;
    // After the last write, which left `error`: stops on a signal or the error, else puts every
    // file in place.
    CommandOutcome finish(std::string error);

    StudyFiles files;
    std::vector<PendingChart> pending;

  private:
    std::vector<std::filesystem::path> made_;
    std::optional<OutputSet> outputs_;
};

} // namespace lab
