#pragma once

#include <cstdio>
#include <string>

namespace lab {

// A file that appears under its name only when it is complete: written to a temporary name
// beside it and renamed by commit(). Dropped without commit, it leaves nothing behind. A path
// that names something other than a regular file (a device, a pipe) is written in place
// instead, and a symbolic link is followed to the file it names.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Empty string on success, else the reason.
    std::string open(const std::string& path);
    std::FILE* stream() const { return stream_; }
    bool is_open() const { return stream_ != nullptr; }
    // Empty string on success, else the reason; the temporary file is removed on failure.
    std::string commit();
    // Removes the file that a successful commit() put in place.
    void withdraw();

  private:
    void discard();

    std::string path_;      // as given, for messages
    std::string target_;    // what is replaced: path_ with a link at its end resolved
    std::string temporary_; // what is written: target_ itself when direct_
    bool direct_ = false;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

// A path for a file written whole: beside `path`, unique to this process.
std::string temporary_path_for(const std::string& path);

// `path` with its links and dot segments resolved, so that two names of one file compare equal.
std::string resolved_output_path(const std::string& path);

} // namespace lab
