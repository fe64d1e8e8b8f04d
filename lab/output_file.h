#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace lab {

struct OutputSink;

// The outputs of one command, put in place together or not at all.
//
// A file (or a name with nothing there yet) is written under a temporary name in its folder and
// only replaces what was there when commit() has every output complete and flushed. The old file
// is kept aside until all new ones are in place, and gets its contents back if one of them
// cannot be; the new file takes over the old one's mode and, where permitted, its owner. A file
// with more than one name (hard links) keeps them all: its new contents are copied into it in
// place. A file the user may not write is refused, as cp would. A symbolic link is followed to
// the file it names, even when that file does not exist yet, so the link stays.
//
// Anything else (a terminal, a pipe, a FIFO, a socket, a device, "-" or /dev/stdout and its
// kind for an open descriptor) is a stream: written in place as the command goes, sharing the
// descriptor's O_APPEND and offset, never renamed over, and not taken back on failure.
//
// Dropped without commit(), the set leaves nothing behind but what it wrote to streams.
class OutputSet {
  public:
    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // One more output, ready for writing through `stream`. Empty string on success, else the
    // reason ("cannot write PATH: REASON").
    std::string open(const std::string& path, std::FILE*& stream);
    // One more output that a library writes itself: `temporary` is the name to have it write,
    // already created empty. Empty string on success, else the reason.
    std::string open_named(const std::string& path, std::string& temporary);
    // One more output already written by a library under `temporary`, a name from
    // temporary_path_for(path). Empty string on success, else the reason; the temporary is then
    // removed.
    std::string adopt(const std::string& temporary, const std::string& path);
    // An earlier file made obsolete by this command's outputs: taken away by commit(), together
    // with the others, and given back if they cannot be put in place.
    void remove_at_commit(const std::string& path);

    // True once a write to any output has failed (a full disk, a closed pipe), so that a long
    // command may stop early; commit() then says why.
    bool write_failed() const { return write_failed_.load(std::memory_order_relaxed); }
    // Why the first failed write failed ("cannot write PATH: REASON"); empty when none has.
    std::string write_error() const;

    // Flushes and checks every output, then puts every file in place, or none. Empty string on
    // success, else the reason.
    std::string commit();

    struct Entry;

  private:
    std::string fail_all(std::size_t placed, const std::string& error);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::string> cleaned_folders_;
    std::atomic<bool> write_failed_{false};
};

// A file of this process's own beside an output, for what is gathered before it goes into the
// output; removed when dropped.
class ScratchFile {
  public:
    ScratchFile();
    ~ScratchFile();
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;

    // Empty string on success, else the reason, naming `output`.
    std::string open(const std::string& output);
    std::FILE* stream() const { return stream_; }
    // Writes everything to `to` and removes the file. Empty string on success, else the reason.
    std::string append_to(std::FILE* to);

  private:
    void drop();

    std::string output_; // for messages
    std::string path_;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<OutputSink> sink_; // where its writes keep their first failure
};

// A name for a file of this process in the folder of `path`: recognisable as this program's
// (".organisms-lab.PID.N.tmp"), unique, and short whatever the length of `path`'s own name.
std::string temporary_path_for(const std::string& path);

// Removes the temporaries that commands whose process is gone left in `folder` (killed, or the
// machine lost power). Kept-aside old files that are the only copy left are kept.
void remove_stale_temporaries(const std::string& folder);

// What two output names are compared by: "-" and the names of an open descriptor by that
// descriptor, anything else with its links and dot segments resolved, so that "x", "./x" and a
// link to x compare equal.
std::string resolved_output_path(const std::string& path);

} // namespace lab
