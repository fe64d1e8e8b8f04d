#include "lab/output_file.h"

#include "lab/stop_on_signal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace lab {

// Writes go straight to the descriptor, and the first failure is kept with its reason, which
// stdio would forget.
struct OutputSink {
    int descriptor = -1;
    int error = 0;
    std::atomic<bool>* failed = nullptr; // also told, if there
};

namespace {

constexpr const char* temporary_prefix = ".organisms-lab.";
constexpr std::size_t stream_buffer_size = 1 << 16;
constexpr int max_link_hops = 40; // as the kernel allows

std::string cannot_write(const std::string& path, int error_number) {
    return "cannot write " + path + ": " + std::strerror(error_number);
}

std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string name_in_folder(const std::string& path, const char* suffix) {
    static std::atomic<unsigned long> counter{0};
    const std::filesystem::path name = temporary_prefix +
                                       std::to_string(static_cast<long>(::getpid())) + "." +
                                       std::to_string(counter.fetch_add(1)) + suffix;
    return (std::filesystem::path(folder_of(path)) / name).string();
}

// The descriptor that a name stands for: "-" is standard output, and /dev/stdout, /dev/fd/N and
// /proc/self/fd/N name descriptors of this process; -1 for any other name.
int descriptor_named(const std::string& text) {
    if (text == "-") {
        return STDOUT_FILENO;
    }
    std::error_code error;
    const std::string path = std::filesystem::absolute(text, error).lexically_normal().string();
    if (error) {
        return -1;
    }
    if (path == "/dev/stdin") {
        return STDIN_FILENO;
    }
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    const std::string own = "/proc/" + std::to_string(static_cast<long>(::getpid())) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own}) {
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path.find_first_not_of("0123456789", folder.size()) == std::string::npos &&
            path.size() - folder.size() < 9) {
            return std::stoi(path.substr(folder.size()));
        }
    }
    return -1;
}

struct Followed {
    std::string path;    // the name at the end of the links, which may not exist
    int descriptor = -1; // when a name on the way stands for a descriptor
    int error = 0;       // a loop of links
};

// Follows the links at the end of `path` one by one: a link whose file does not exist yet is
// written through, and a link to /dev/stdout stays a descriptor, neither of which resolving the
// whole path would give.
Followed follow_links(const std::string& path) {
    Followed followed;
    followed.path = path;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        followed.descriptor = descriptor_named(followed.path);
        if (followed.descriptor >= 0) {
            return followed;
        }
        struct stat status {};
        if (::lstat(followed.path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return followed;
        }
        std::vector<char> text(static_cast<std::size_t>(std::max<off_t>(status.st_size, 255)) + 2);
        const ssize_t length = ::readlink(followed.path.c_str(), text.data(), text.size() - 1);
        if (length < 0) {
            return followed;
        }
        const std::filesystem::path next(
            std::string(text.data(), static_cast<std::size_t>(length)));
        followed.path = next.is_absolute()
                            ? next.string()
                            : (std::filesystem::path(folder_of(followed.path)) / next).string();
    }
    followed.error = ELOOP;
    return followed;
}

ssize_t sink_write(void* cookie, const char* data, std::size_t size) {
    auto& sink = *static_cast<OutputSink*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(sink.descriptor, data + done, size - done);
        if (written < 0 && errno == EINTR && !StopOnSignal::requested()) {
            continue;
        }
        if (written <= 0) {
            sink.error = written < 0 ? errno : ENOSPC;
            if (sink.failed != nullptr) {
                sink.failed->store(true, std::memory_order_relaxed);
            }
            return -1;
        }
        done += static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(size);
}

int sink_close(void* cookie) {
    auto& sink = *static_cast<OutputSink*>(cookie);
    if (sink.descriptor >= 0 && ::close(sink.descriptor) != 0 && sink.error == 0) {
        sink.error = errno;
    }
    sink.descriptor = -1;
    return sink.error == 0 ? 0 : -1;
}

// Copies the whole contents of one file into another, which is truncated first and keeps its
// identity (its inode, and with it every name it has).
int copy_contents(const std::string& from, const std::string& to, int to_flags) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | to_flags, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put =
                ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            error = put < 0 ? errno : 0;
            done += std::max<ssize_t>(put, 0);
        }
        if (error != 0) {
            break;
        }
    }
    if (error == 0 && ::fsync(out) != 0) {
        error = errno;
    }
    if (::close(out) != 0 && error == 0) {
        error = errno;
    }
    ::close(in);
    return error;
}

bool process_gone(long pid) {
    return pid > 0 && pid != static_cast<long>(::getpid()) &&
           ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

// Writes of `descriptor` through stdio with their first failure kept in `sink`.
std::FILE* sink_stream(OutputSink& sink) {
    std::FILE* stream =
        ::fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, sink_close});
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IOFBF, stream_buffer_size);
    }
    return stream;
}

struct OutputSet::Entry {
    enum class Kind { stream, file, named, removal };
    enum class Placed { no, new_file, renamed_over, copied_in, removed };
    Kind kind = Kind::file;
    std::string path;      // as given, for messages
    std::string target;    // the name that is replaced
    std::string temporary; // what is written until commit
    std::string backup;    // the old file, kept aside while the others are put in place
    OutputSink sink;
    std::FILE* stream = nullptr;
    Placed placed = Placed::no;

    ~Entry() {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
    }
};

std::string temporary_path_for(const std::string& path) {
    return name_in_folder(path, ".tmp");
}

void remove_stale_temporaries(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const std::size_t prefix_length = std::strlen(temporary_prefix);
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix_length, temporary_prefix) != 0 ||
            name.size() < prefix_length + 7) {
            continue;
        }
        const std::string suffix = name.substr(name.size() - 4);
        const std::size_t pid_end = name.find('.', prefix_length);
        if ((suffix != ".tmp" && suffix != ".old") || pid_end == std::string::npos ||
            pid_end == prefix_length ||
            name.find_first_not_of("0123456789", prefix_length) != pid_end) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + prefix_length, nullptr, 10);
        if (!process_gone(pid)) {
            continue;
        }
        const std::string path = (std::filesystem::path(folder) / name).string();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // An old file set aside is the only copy of the user's file unless it has another name.
        if (suffix == ".tmp" || status.st_nlink > 1) {
            ::unlink(path.c_str());
        }
    }
    ::closedir(listing);
}

std::string resolved_output_path(const std::string& path) {
    const Followed followed = follow_links(path);
    if (followed.descriptor >= 0) {
        return "/dev/fd/" + std::to_string(followed.descriptor);
    }
    // Made absolute first: a name that does not exist yet is otherwise left as it was written.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(followed.path, error);
    if (error) {
        return followed.path;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.string() : resolved.string();
}

OutputSet::OutputSet() = default;

OutputSet::~OutputSet() = default;

std::string OutputSet::open(const std::string& path, std::FILE*& stream) {
    stream = nullptr;
    const Followed followed = follow_links(path);
    if (followed.error != 0) {
        return cannot_write(path, followed.error);
    }
    const std::string& shown = path == "-" ? "standard output" : path;
    auto entry = std::make_unique<Entry>();
    entry->path = path == "-" ? "standard output" : path;
    entry->target = followed.path;
    int descriptor = -1;
    if (followed.descriptor >= 0) {
        const int flags = ::fcntl(followed.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return cannot_write(shown, EBADF);
        }
        // A duplicate shares the open file: its offset and O_APPEND, as the shell set them.
        descriptor = ::fcntl(followed.descriptor, F_DUPFD_CLOEXEC, 3);
        entry->kind = Entry::Kind::stream;
    } else {
        struct stat status {};
        if (::stat(followed.path.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                return cannot_write(shown, EISDIR);
            }
            if (!S_ISREG(status.st_mode)) {
                entry->kind = Entry::Kind::stream;
            } else if (::access(followed.path.c_str(), W_OK) != 0) {
                return cannot_write(shown, errno);
            }
        } else if (errno != ENOENT) {
            return cannot_write(shown, errno);
        }
        if (entry->kind == Entry::Kind::stream && S_ISSOCK(status.st_mode)) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (followed.path.size() >= sizeof address.sun_path) {
                return cannot_write(shown, ENAMETOOLONG);
            }
            std::memcpy(address.sun_path, followed.path.c_str(), followed.path.size() + 1);
            descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (descriptor >= 0 &&
                ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address),
                          sizeof address) != 0) {
                const int error = errno;
                ::close(descriptor);
                return cannot_write(shown, error);
            }
        } else if (entry->kind == Entry::Kind::stream) {
            descriptor = ::open(followed.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } else {
            const std::string folder = folder_of(followed.path);
            if (std::find(cleaned_folders_.begin(), cleaned_folders_.end(), folder) ==
                cleaned_folders_.end()) {
                remove_stale_temporaries(folder);
                cleaned_folders_.push_back(folder);
            }
            entry->temporary = temporary_path_for(followed.path);
            descriptor =
                ::open(entry->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0) {
                entry->temporary.clear();
            }
        }
    }
    if (descriptor < 0) {
        return cannot_write(shown, errno);
    }
    entry->sink.descriptor = descriptor;
    entry->sink.failed = &write_failed_;
    entry->stream = sink_stream(entry->sink);
    if (entry->stream == nullptr) {
        ::close(descriptor);
        return cannot_write(shown, ENOMEM);
    }
    stream = entry->stream;
    entries_.push_back(std::move(entry));
    return {};
}

std::string OutputSet::open_named(const std::string& path, std::string& temporary) {
    std::FILE* stream = nullptr;
    if (std::string error = open(path, stream); !error.empty()) {
        return error;
    }
    Entry& entry = *entries_.back();
    if (entry.kind == Entry::Kind::stream) {
        entries_.pop_back();
        return "cannot write " + path + ": not a plain file";
    }
    std::fclose(entry.stream);
    entry.stream = nullptr;
    entry.kind = Entry::Kind::named;
    temporary = entry.temporary;
    return {};
}

std::string OutputSet::adopt(const std::string& temporary, const std::string& path) {
    std::string reserved;
    if (std::string error = open_named(path, reserved); !error.empty()) {
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), reserved.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return cannot_write(path, error);
    }
    return {};
}

void OutputSet::remove_at_commit(const std::string& path) {
    auto entry = std::make_unique<Entry>();
    entry->kind = Entry::Kind::removal;
    entry->path = path;
    entry->target = path;
    entries_.push_back(std::move(entry));
}

std::string OutputSet::write_error() const {
    for (const auto& entry : entries_) {
        if (entry->sink.error != 0) {
            return cannot_write(entry->path, entry->sink.error);
        }
    }
    return {};
}

std::string OutputSet::fail_all(std::size_t placed, const std::string& error) {
    // Back in reverse order, so that each old file is where it was before the command.
    for (std::size_t index = placed; index-- > 0;) {
        Entry& entry = *entries_[index];
        switch (entry.placed) {
        case Entry::Placed::new_file: ::unlink(entry.target.c_str()); break;
        case Entry::Placed::renamed_over:
        case Entry::Placed::removed: ::rename(entry.backup.c_str(), entry.target.c_str()); break;
        case Entry::Placed::copied_in:
            if (copy_contents(entry.backup, entry.target, 0) == 0) {
                ::unlink(entry.backup.c_str());
            }
            break;
        case Entry::Placed::no: break;
        }
        entry.placed = Entry::Placed::no;
    }
    entries_.clear(); // removes every temporary
    return error;
}

std::string OutputSet::commit() {
    // Every output complete and on disk before anything of the user's is touched.
    std::string error;
    for (const auto& entry : entries_) {
        if (entry->stream == nullptr) {
            continue;
        }
        std::FILE* stream = entry->stream;
        entry->stream = nullptr;
        if (std::fflush(stream) == 0 && entry->kind == Entry::Kind::file &&
            ::fsync(entry->sink.descriptor) != 0 && entry->sink.error == 0) {
            entry->sink.error = errno;
        }
        std::fclose(stream);
        if (entry->sink.error != 0 && error.empty()) {
            error = cannot_write(entry->path, entry->sink.error);
        }
    }
    if (!error.empty()) {
        return fail_all(0, error);
    }
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        Entry& entry = *entries_[index];
        if (entry.kind == Entry::Kind::stream) {
            continue;
        }
        struct stat old {};
        const bool had_old = ::stat(entry.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        if (entry.kind == Entry::Kind::removal) {
            if (had_old) {
                entry.backup = name_in_folder(entry.target, ".old");
                if (::rename(entry.target.c_str(), entry.backup.c_str()) != 0) {
                    return fail_all(index,
                                    "cannot remove " + entry.path + ": " + std::strerror(errno));
                }
                entry.placed = Entry::Placed::removed;
            }
            continue;
        }
        if (!had_old) {
            if (::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
                return fail_all(index, cannot_write(entry.path, errno));
            }
            entry.temporary.clear();
            entry.placed = Entry::Placed::new_file;
            continue;
        }
        // The old file's owner where permitted; set-id bits only if the owner came along.
        const bool owner_kept = ::chown(entry.temporary.c_str(), old.st_uid, old.st_gid) == 0 ||
                                (old.st_uid == ::geteuid() && old.st_gid == ::getegid());
        const mode_t mode = old.st_mode & (owner_kept ? 07777 : 00777);
        ::chmod(entry.temporary.c_str(), mode);
        entry.backup = name_in_folder(entry.target, ".old");
        if (old.st_nlink > 1) {
            // Its other names keep seeing it: the new contents go into the same file.
            if (const int failure = copy_contents(entry.target, entry.backup, O_CREAT | O_EXCL);
                failure != 0) {
                ::unlink(entry.backup.c_str());
                return fail_all(index, cannot_write(entry.path, failure));
            }
            if (const int failure = copy_contents(entry.temporary, entry.target, 0); failure != 0) {
                copy_contents(entry.backup, entry.target, 0);
                ::unlink(entry.backup.c_str());
                return fail_all(index, cannot_write(entry.path, failure));
            }
            entry.placed = Entry::Placed::copied_in;
            continue;
        }
        // A second name keeps the old file while the new one takes its place in one step.
        if (::link(entry.target.c_str(), entry.backup.c_str()) != 0) {
            return fail_all(index, "cannot keep " + entry.path + " aside: " + std::strerror(errno));
        }
        if (::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
            const int failure = errno;
            ::unlink(entry.backup.c_str());
            return fail_all(index, cannot_write(entry.path, failure));
        }
        entry.temporary.clear();
        entry.placed = Entry::Placed::renamed_over;
    }
    for (const auto& entry : entries_) {
        if (entry->placed != Entry::Placed::no && !entry->backup.empty()) {
            ::unlink(entry->backup.c_str());
        }
    }
    entries_.clear();
    return {};
}

ScratchFile::ScratchFile() = default;

ScratchFile::~ScratchFile() {
    drop();
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept {
    *this = std::move(other);
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        drop();
        output_ = std::move(other.output_);
        path_ = std::move(other.path_);
        stream_ = std::exchange(other.stream_, nullptr);
        sink_ = std::move(other.sink_);
        other.path_.clear();
    }
    return *this;
}

void ScratchFile::drop() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

std::string ScratchFile::open(const std::string& output) {
    drop();
    output_ = output;
    path_ = temporary_path_for(output);
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        path_.clear();
        return cannot_write(output, errno);
    }
    sink_ = std::make_unique<OutputSink>();
    sink_->descriptor = descriptor;
    stream_ = sink_stream(*sink_);
    if (stream_ == nullptr) {
        ::close(descriptor);
        return cannot_write(output, ENOMEM);
    }
    return {};
}

std::string ScratchFile::append_to(std::FILE* to) {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (sink_ != nullptr && sink_->error != 0) {
        return cannot_write(output_, sink_->error);
    }
    std::FILE* from = std::fopen(path_.c_str(), "rb");
    if (from == nullptr) {
        return cannot_write(output_, errno);
    }
    std::vector<char> buffer(1 << 20);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), from)) > 0) {
        std::fwrite(buffer.data(), 1, got, to);
    }
    const bool read_failed = std::ferror(from) != 0;
    std::fclose(from);
    drop();
    return read_failed ? cannot_write(output_, EIO) : std::string();
}

} // namespace lab
