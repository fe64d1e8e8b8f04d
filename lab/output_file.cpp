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
    // The set's first failed sink: when one write fills the disk, those after it fail too, and
    // the one to name is the first.
    std::atomic<const OutputSink*>* first_failed = nullptr;
};

namespace {

constexpr const char* temporary_prefix = ".organisms-lab.";
constexpr const char* lock_name = ".organisms-lab.lock";
constexpr int name_attempts = 100;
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

// What the program was started with: which standard descriptors were closed, and which others
// were open (when /proc could tell).
struct StartDescriptors {
    bool closed[3] = {};
    bool listed = false;
    std::vector<int> open;
};

StartDescriptors& start_descriptors() {
    static StartDescriptors start;
    return start;
}

// False for a descriptor the program was not given: one it opened itself is no output's to take.
bool given_at_start(int descriptor) {
    const StartDescriptors& start = start_descriptors();
    if (descriptor <= STDERR_FILENO) {
        return !start.closed[descriptor];
    }
    return !start.listed || std::binary_search(start.open.begin(), start.open.end(), descriptor);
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
            if (sink.first_failed != nullptr) {
                const OutputSink* none = nullptr;
                sink.first_failed->compare_exchange_strong(none, &sink);
            }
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
    bool in_place = false; // its folder takes no new file: the temporary waits elsewhere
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

namespace {

// Creates a temporary beside `path` with a name no one has: a process of another PID namespace
// may have the same PID. The descriptor, or -1 with errno.
int create_temporary(const std::string& path, std::string& temporary, mode_t mode) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        temporary = temporary_path_for(path);
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != EEXIST) {
            if (descriptor < 0) {
                temporary.clear();
            }
            return descriptor;
        }
    }
    temporary.clear();
    errno = EEXIST;
    return -1;
}

// Removes the temporaries left in `folder` by commands that were killed or lost their machine.
// Only called while this process holds the folder alone, which proves that no other command is
// writing there, in whatever PID namespace or on whatever host. Kept-aside old files that are
// the only copy left are kept.
void remove_stale_temporaries(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const std::size_t prefix_length = std::strlen(temporary_prefix);
    const std::string own = temporary_prefix + std::to_string(static_cast<long>(::getpid())) + ".";
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name.compare(0, prefix_length, temporary_prefix) != 0 ||
            name.size() < prefix_length + 7 || name.compare(0, own.size(), own) == 0) {
            continue;
        }
        const std::string suffix = name.substr(name.size() - 4);
        const std::size_t pid_end = name.find('.', prefix_length);
        if ((suffix != ".tmp" && suffix != ".old") || pid_end == std::string::npos ||
            pid_end == prefix_length ||
            name.find_first_not_of("0123456789", prefix_length) != pid_end) {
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

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "this host";
    }
    return name;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// A lock on a folder, held through a lock file in it (locks on folders themselves do not reach
// other hosts over NFS). Many commands may hold a folder together, one alone. The lock file goes
// with the last holder; whoever takes a lock checks that its file still has the name, since a
// leaving holder may have removed it meanwhile.
struct OutputSet::FolderLock {
    std::string folder;
    std::string path; // the lock file
    struct stat identity {};
    int descriptor = -1; // -1 when the folder cannot be locked (no lock file may be made there)
    bool alone = false;

    ~FolderLock() {
        if (descriptor < 0) {
            return;
        }
        struct stat named {};
        if ((alone || lock(F_WRLCK, false) == 0) && ::lstat(path.c_str(), &named) == 0 &&
            same_file(named, identity)) {
            ::unlink(path.c_str());
        }
        ::close(descriptor); // releases the lock
    }

    // Byte 0 of the lock file is the folder's (shared by runs, alone for a study or merge);
    // byte 1 is held alone while a command puts its files in place, so that two runs writing
    // the same names leave all of one's files or all of the other's, never a mix.
    static constexpr off_t writing = 0;
    static constexpr off_t placing = 1;

    // 0, or the errno of the attempt.
    int lock(short type, bool wait, off_t byte = writing) const {
        struct flock request {};
        request.l_type = type;
        request.l_whence = SEEK_SET;
        request.l_start = byte;
        request.l_len = 1;
        return ::fcntl(descriptor, wait ? F_SETLKW : F_SETLK, &request) == 0 ? 0 : errno;
    }

    // Who holds the folder, as its lock file and the kernel tell.
    std::string holder() const {
        struct flock request {};
        request.l_type = F_WRLCK;
        request.l_whence = SEEK_SET;
        request.l_start = writing;
        request.l_len = 1;
        std::string who;
        if (::fcntl(descriptor, F_GETLK, &request) == 0 && request.l_type == F_WRLCK) {
            char text[512] = {};
            const ssize_t got = ::pread(descriptor, text, sizeof text - 1, 0);
            who.assign(text, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            who = who.substr(0, who.find('\n'));
        }
        if (who.empty()) {
            who = request.l_pid > 0 ? "organisms-lab, process " + std::to_string(request.l_pid)
                                    : "another organisms-lab";
        }
        return who;
    }

    // Opens the lock file, making it when missing; -1 when the folder refuses it.
    int open_file() const {
        // Opened without O_CREAT first: another user's lock file in a sticky folder may be
        // opened, not created over.
        int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        if (file < 0 && errno == ENOENT) {
            file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (file >= 0) {
                ::fchmod(file, 0666); // whoever may write the folder may lock it too
            }
        }
        return file;
    }

    // Empty string once held, else why not.
    std::string take(bool wait) {
        for (int attempt = 0;; ++attempt) {
            if (attempt == name_attempts) {
                return "cannot lock " + folder + ": its lock file keeps changing";
            }
            descriptor = open_file();
            if (descriptor < 0) {
                if (errno == ENOENT || errno == EEXIST || errno == EINTR) {
                    if (StopOnSignal::requested()) {
                        return StopOnSignal::message();
                    }
                    continue; // removed or made by another holder meanwhile
                }
                return {}; // an unwritable folder: nothing can be renamed into it either
            }
            const int failure = lock(alone ? F_WRLCK : F_RDLCK, false);
            if (failure == EAGAIN || failure == EACCES) {
                if (!wait) {
                    const std::string who = holder();
                    ::close(descriptor);
                    descriptor = -1;
                    return folder + " is being written by " + who + " (--wait waits for it)";
                }
                if (const int waited = lock(alone ? F_WRLCK : F_RDLCK, true); waited != 0) {
                    ::close(descriptor);
                    descriptor = -1;
                    if (waited == EINTR && StopOnSignal::requested()) {
                        return StopOnSignal::message();
                    }
                    if (waited == EINTR) {
                        continue;
                    }
                    return "cannot lock " + folder + ": " + std::strerror(waited);
                }
            } else if (failure != 0) {
                // A file system without locks: written unlocked, and its leftovers left alone.
                ::close(descriptor);
                descriptor = -1;
                return {};
            }
            struct stat named {};
            if (::fstat(descriptor, &identity) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                same_file(named, identity)) {
                break;
            }
            ::close(descriptor); // a leaving holder removed it: take the new one
            descriptor = -1;
        }
        if (alone) {
            const std::string who = "organisms-lab, process " +
                                    std::to_string(static_cast<long>(::getpid())) + " on " +
                                    host_name() + "\n";
            if (::ftruncate(descriptor, 0) == 0) {
                [[maybe_unused]] const ssize_t put =
                    ::pwrite(descriptor, who.data(), who.size(), 0);
            }
        }
        return {};
    }

    // Removes leftovers of other commands, when no other command holds the folder.
    void clean() const {
        if (descriptor < 0) {
            return;
        }
        if (alone) {
            remove_stale_temporaries(folder);
        } else if (lock(F_WRLCK, false) == 0) {
            remove_stale_temporaries(folder);
            lock(F_RDLCK, false); // a downgrade always succeeds
        }
    }
};

std::string output_identity(const std::string& path) {
    const Followed followed = follow_links(path);
    struct stat status {};
    if (followed.descriptor >= 0) {
        // Standard output sent to a file is that file, which a name of it would replace.
        if (::fstat(followed.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            return "descriptor " + std::to_string(followed.descriptor);
        }
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    if (::stat(followed.path.c_str(), &status) == 0) {
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
            return {};
        }
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    // Made absolute first: a name that does not exist yet is otherwise left as it was written.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(followed.path, error);
    if (error) {
        return "name " + followed.path;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return "name " + (error ? absolute.string() : resolved.string());
}

void keep_standard_descriptors() {
    StartDescriptors& start = start_descriptors();
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(listing);
        while (const dirent* item = ::readdir(listing)) {
            char* end = nullptr;
            const long number = std::strtol(item->d_name, &end, 10);
            if (end != item->d_name && *end == '\0' && number != own) {
                start.open.push_back(static_cast<int>(number));
            }
        }
        ::closedir(listing);
        std::sort(start.open.begin(), start.open.end());
        start.listed = true;
    }
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        start.closed[descriptor] = true;
        // The lowest free number is this one, as those below it are open by now.
        const int null = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != descriptor) {
            ::dup2(null, descriptor);
            ::close(null);
        }
    }
}

bool closed_at_start(int descriptor) {
    return descriptor >= STDIN_FILENO && descriptor <= STDERR_FILENO &&
           start_descriptors().closed[descriptor];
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
        if (!given_at_start(followed.descriptor) || flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            return cannot_write(shown, EBADF);
        }
        // A duplicate shares the open file: its offset and O_APPEND, as the shell set them.
        descriptor = ::fcntl(followed.descriptor, F_DUPFD_CLOEXEC, 3);
        entry->kind = Entry::Kind::stream;
    } else {
        struct stat status {};
        const bool exists = ::stat(followed.path.c_str(), &status) == 0;
        if (exists) {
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
            if (std::string error = hold_folder(folder, false); !error.empty()) {
                return error;
            }
            descriptor = create_temporary(followed.path, entry->temporary, 0666);
            if (descriptor < 0 && (errno == EACCES || errno == EPERM)) {
                const int refused = errno;
                if (!exists) {
                    return "cannot write " + shown + ": cannot make files in " + folder + ": " +
                           std::strerror(refused);
                }
                // As cp would, the file itself takes the new contents; until then they wait in
                // the temporary folder.
                std::error_code error;
                const std::filesystem::path staging =
                    std::filesystem::temp_directory_path(error) / "staging";
                if (error) {
                    return "cannot write " + shown + ": cannot make files in " + folder + ": " +
                           std::strerror(refused);
                }
                if (std::string held = hold_folder(folder_of(staging.string()), false);
                    !held.empty()) {
                    return held;
                }
                descriptor = create_temporary(staging.string(), entry->temporary, 0600);
                entry->in_place = true;
            }
        }
    }
    if (descriptor < 0) {
        return cannot_write(shown, errno);
    }
    entry->sink.descriptor = descriptor;
    entry->sink.failed = &write_failed_;
    entry->sink.first_failed = &first_failed_;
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

std::string OutputSet::own_folder(const std::string& folder) {
    return hold_folder(folder, true);
}

std::string OutputSet::hold_folder(const std::string& folder, bool alone) {
    struct stat identity {};
    if (::stat(folder.c_str(), &identity) != 0) {
        return {}; // opening its file says why
    }
    for (const auto& held : folders_) {
        struct stat other {};
        if (::stat(held->folder.c_str(), &other) == 0 && same_file(identity, other)) {
            return {}; // already held, alone or not as first asked
        }
    }
    auto lock = std::make_unique<FolderLock>();
    lock->folder = folder;
    lock->path = (std::filesystem::path(folder) / lock_name).string();
    lock->alone = alone;
    if (std::string error = lock->take(wait_for_folders_); !error.empty()) {
        return error;
    }
    lock->clean();
    folders_.push_back(std::move(lock));
    return {};
}

std::string OutputSet::write_error() const {
    const OutputSink* first = first_failed_.load();
    for (const auto& entry : entries_) {
        if (&entry->sink == first && entry->sink.error != 0) {
            return cannot_write(entry->path, entry->sink.error);
        }
    }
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
    release_placing();
    return error;
}

namespace {

// In a sticky folder only the file's owner, the folder's or root may rename over a file.
bool may_rename_over(const std::string& target, const struct stat& old) {
    struct stat folder {};
    if (::stat(folder_of(target).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) {
        return true;
    }
    const uid_t user = ::geteuid();
    return user == 0 || user == old.st_uid || user == folder.st_uid;
}

// A second name for `target` beside `beside`, so that it survives being renamed over. 0, or why
// not.
int link_aside(const std::string& target, const std::string& beside, std::string& backup) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        backup = name_in_folder(beside, ".old");
        if (::link(target.c_str(), backup.c_str()) == 0) {
            return 0;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    backup.clear();
    return error;
}

// A copy of `target`'s contents beside `beside`. 0, or why not.
int copy_aside(const std::string& target, const std::string& beside, std::string& backup) {
    int error = EEXIST;
    for (int attempt = 0; attempt < name_attempts && error == EEXIST; ++attempt) {
        backup = name_in_folder(beside, ".old");
        error = copy_contents(target, backup, O_CREAT | O_EXCL);
        if (error != 0 && error != EEXIST) {
            ::unlink(backup.c_str());
        }
    }
    if (error != 0) {
        backup.clear();
    }
    return error;
}

} // namespace

std::string OutputSet::commit() {
    // Every output complete and on disk before anything of the user's is touched.
    bool failed = false;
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
        failed = failed || entry->sink.error != 0;
    }
    if (failed) {
        return fail_all(0, write_error());
    }
    if (std::string error = hold_placing(); !error.empty()) {
        return fail_all(0, error);
    }
    // From here a stop signal takes back what is in place, up to the last file.
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (StopOnSignal::requested()) {
            return fail_all(index, StopOnSignal::message());
        }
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
        if (!had_old && !entry.in_place) {
            if (::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
                return fail_all(index, cannot_write(entry.path, errno));
            }
            entry.temporary.clear();
            entry.placed = Entry::Placed::new_file;
            continue;
        }
        if (!had_old) {
            return fail_all(index, cannot_write(entry.path, ENOENT)); // gone since it was opened
        }
        if (old.st_nlink > 1 || entry.in_place || !may_rename_over(entry.target, old)) {
            // The same file takes the new contents: its other names keep seeing it, and it stays
            // where it may not be replaced. Its old contents wait in a copy of this process's.
            if (const int failure = copy_aside(entry.target, entry.temporary, entry.backup);
                failure != 0) {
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
        // The old file's owner where permitted; set-id bits only if the owner came along.
        const bool owner_kept = ::chown(entry.temporary.c_str(), old.st_uid, old.st_gid) == 0 ||
                                (old.st_uid == ::geteuid() && old.st_gid == ::getegid());
        const mode_t mode = old.st_mode & (owner_kept ? 07777 : 00777);
        ::chmod(entry.temporary.c_str(), mode);
        // A second name keeps the old file while the new one takes its place in one step.
        if (const int failure = link_aside(entry.target, entry.target, entry.backup);
            failure != 0) {
            return fail_all(index,
                            "cannot keep " + entry.path + " aside: " + std::strerror(failure));
        }
        if (::rename(entry.temporary.c_str(), entry.target.c_str()) != 0) {
            const int failure = errno;
            ::unlink(entry.backup.c_str());
            return fail_all(index, cannot_write(entry.path, failure));
        }
        entry.temporary.clear();
        entry.placed = Entry::Placed::renamed_over;
    }
    // The last moment a signal can take everything back; after it the command has finished.
    if (StopOnSignal::requested()) {
        return fail_all(entries_.size(), StopOnSignal::message());
    }
    for (const auto& entry : entries_) {
        if (entry->placed != Entry::Placed::no && !entry->backup.empty()) {
            ::unlink(entry->backup.c_str());
        }
    }
    entries_.clear();
    release_placing();
    return {};
}

void OutputSet::release_placing() {
    for (const auto& folder : folders_) {
        if (folder->descriptor >= 0 && !folder->alone) {
            folder->lock(F_UNLCK, false, FolderLock::placing);
        }
    }
}

std::string OutputSet::hold_placing() {
    // Taken in one order by every command, so that two never wait for each other.
    std::vector<const FolderLock*> shared;
    for (const auto& folder : folders_) {
        if (folder->descriptor >= 0 && !folder->alone) {
            shared.push_back(folder.get());
        }
    }
    std::sort(shared.begin(), shared.end(), [](const FolderLock* a, const FolderLock* b) {
        return std::pair(a->identity.st_dev, a->identity.st_ino) <
               std::pair(b->identity.st_dev, b->identity.st_ino);
    });
    for (const FolderLock* folder : shared) {
        int failure = 0;
        while ((failure = folder->lock(F_WRLCK, true, FolderLock::placing)) == EINTR &&
               !StopOnSignal::requested()) {
        }
        if (failure == EINTR) {
            return StopOnSignal::message();
        }
        if (failure != 0 && failure != ENOLCK) {
            return "cannot lock " + folder->folder + ": " + std::strerror(failure);
        }
    }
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
    const int descriptor = create_temporary(output, path_, 0600);
    if (descriptor < 0) {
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
