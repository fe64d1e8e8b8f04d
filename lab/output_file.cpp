#include "lab/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lab {

std::string temporary_path_for(const std::string& path) {
    return path + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
}

std::string resolved_output_path(const std::string& path) {
    // Made absolute first: a name that does not exist yet is otherwise left as it was written.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.string() : resolved.string();
}

OutputFile::~OutputFile() {
    discard();
}

std::string OutputFile::open(const std::string& path) {
    discard();
    committed_ = false;
    path_ = path;
    // A link is followed, so that the file it names is replaced and the link stays.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        target_ = resolved_output_path(path);
    } else {
        target_ = path;
    }
    // A device, a pipe or a folder cannot be replaced by a file without breaking what uses it,
    // so it is written in place; a folder then fails to open, as it should.
    direct_ = ::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    temporary_ = direct_ ? target_ : temporary_path_for(target_);
    stream_ = std::fopen(temporary_.c_str(), "wb");
    if (stream_ == nullptr) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    if (!direct_) {
        static constexpr std::size_t buffer_size = 1 << 16;
        std::setvbuf(stream_, nullptr, _IOFBF, buffer_size);
    }
    return {};
}

std::string OutputFile::commit() {
    if (stream_ == nullptr) {
        return {};
    }
    const bool written = std::ferror(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (direct_) {
        return written && closed ? std::string() : "cannot write " + path_;
    }
    if (!written || !closed) {
        std::remove(temporary_.c_str());
        return "cannot write " + path_;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary_.c_str());
        return "cannot write " + path_ + ": " + reason;
    }
    committed_ = true;
    return {};
}

void OutputFile::withdraw() {
    if (committed_) {
        std::remove(target_.c_str());
        committed_ = false;
    }
}

void OutputFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
        if (!direct_) {
            std::remove(temporary_.c_str());
        }
    }
}

} // namespace lab
