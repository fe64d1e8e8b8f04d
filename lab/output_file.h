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
// A file that cannot be renamed over (its folder takes no new files, or it is another user's in a
// sticky folder) is written in place as cp would, its old contents kept in a copy until commit.
//
// Anything else (a terminal, a pipe, a FIFO, a socket, a device, "-" or /dev/stdout and its
// kind for an open descriptor) is a stream: written in place as the command goes, sharing the
// descriptor's O_APPEND and offset, never renamed over, and not taken back on failure.
//
// Every folder the set writes into is locked for the set's life (shared for single files,
// exclusive for a folder a command owns whole), so that two commands never mix their files and
// a folder's leftover temporaries are only removed when no other command holds it.
//
// Dropped without commit(), the set leaves nothing behind but what it wrote to streams.
class OutputSet {
  public:
    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Whether a folder held by another command is waited for (true) or refused at once.
    void wait_for_folders(bool wait) { wait_for_folders_ = wait; }
    // Holds `folder` alone for the set's life: no other command writes into it meanwhile.
    // Empty string on success, else the reason, naming the command that holds it.
    std::string own_folder(const std::string& folder);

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
    // success, else the reason; a stop signal before the last file is in place takes every one
    // back and gives StopOnSignal::message().
    std::string commit();

    struct Entry;
    struct FolderLock;

  private:
    std::string fail_all(std::size_t placed, const std::string& error);
    std::string hold_folder(const std::string& folder, bool alone);
    std::string hold_placing();
    void release_placing();

    // Declared first, so that the folders are let go only once every temporary is gone.
    std::vector<std::unique_ptr<FolderLock>> folders_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::atomic<bool> write_failed_{false};
    std::atomic<const OutputSink*> first_failed_{nullptr};
    bool wait_for_folders_ = false;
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

// What two output names are compared by: an existing file by its device and inode (so that "x",
// "./x", a link to x, a hard link of x and "-" sent to x compare equal), "-" and the names of an
// open descriptor that is no file by that descriptor, a name with nothing there yet by its
// resolved path. A device gives an empty string: it may be named twice, as each opening is a
// stream of its own.
std::string output_identity(const std::string& path);

// Called first in main: a standard descriptor closed at the start is opened on /dev/null, so that
// no output can take its number, and remembered as closed; the descriptors the program was given
// are noted, so that /dev/fd/N names only those.
void keep_standard_descriptors();
// True when `descriptor` (0 to 2) was closed at the start: writing to it is an error.
bool closed_at_start(int descriptor);

} // namespace lab
